// Preloaded into the launcher by the tests: makes deleting one file fail, as a read-only folder
// or an immutable file would, which root cannot otherwise be made to see.
//   QM_TEST_UNDELETABLE=<path>        the file that cannot be deleted
//   QM_TEST_UNDELETABLE_WHILE=<path>  optional: only while this file exists
//   QM_TEST_UNLINK_LOG=<path>         optional: one line per refused attempt

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool Refused(const char *path)
{
    const char *blocked = std::getenv("QM_TEST_UNDELETABLE");
    if (!blocked || !path || std::strcmp(blocked, path) != 0)
        return false;
    const char *whileFile = std::getenv("QM_TEST_UNDELETABLE_WHILE");
    struct stat info;
    if (whileFile && stat(whileFile, &info) != 0)
        return false;
    if (const char *log = std::getenv("QM_TEST_UNLINK_LOG"))
    {
        const int file = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (file >= 0)
        {
            (void)write(file, "refused\n", 8);
            close(file);
        }
    }
    errno = EACCES;
    return true;
}
}

extern "C" __attribute__((visibility("default"))) int unlink(const char *path)
{
    if (Refused(path))
        return -1;
    using TUnlink = int (*)(const char *);
    static const auto real = reinterpret_cast<TUnlink>(dlsym(RTLD_NEXT, "unlink"));
    return real(path);
}

extern "C" __attribute__((visibility("default"))) int unlinkat(int folder, const char *path, int flags)
{
    if (Refused(path))
        return -1;
    using TUnlinkAt = int (*)(int, const char *, int);
    static const auto real = reinterpret_cast<TUnlinkAt>(dlsym(RTLD_NEXT, "unlinkat"));
    return real(folder, path, flags);
}
