#include "Launcher.h"

#include "Boundary.h"
#include "platform/Instance.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <spawn.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace Launcher
{
namespace
{
using Instance::TNamedBlock;

// Gives a launcher that is ending for a restart the time to let go of the library file.
constexpr long StartDelayMs = 1000;
constexpr long DeleteRetryMs = 100;
// A library file that cannot be deleted (read-only folder, immutable file) would otherwise keep
// the launcher waiting for ever; after this the old library runs and the pending one stays.
constexpr long DeleteTimeoutMs = 30000;

// Test seams only: the tests shorten the waits through these variables. Nothing else sets them.
long EnvironmentMs(const char *name, long fallback)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return (errno == 0 && *end == '\0' && value >= 0) ? value : fallback;
}

void SleepMs(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Identity of a file, so that a pending library this launcher failed to install is recognised.
struct TFileId
{
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};

    bool operator==(const TFileId &other) const
    {
        return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size
               && Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec;
    }
};

TFileId FileId(const std::string &path)
{
    TFileId id;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0)
    {
        id.Exists = true;
        id.Device = info.st_dev;
        id.Inode = info.st_ino;
        id.Size = info.st_size;
        id.Modified = info.st_mtim;
    }
    return id;
}

bool Exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Deletes the library in use and moves the pending one in. False when it did not happen.
bool InstallPending(const std::string &library, const std::string &pending)
{
    const long timeout = EnvironmentMs("QM_LAUNCHER_DELETE_TIMEOUT_MS", DeleteTimeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;)
    {
        SleepMs(DeleteRetryMs);
        unlink(library.c_str());
        if (!Exists(library))
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return rename(pending.c_str(), library.c_str()) == 0;
}

// Loads the library and calls Run; nothing that goes wrong here is shown or passed on.
void CallLibrary(const std::string &library, int argc, char **argv)
{
    // The library gets its own copy of the argument list: Qt takes its options out of the
    // list it is given, and the restart must still see every argument.
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    QmHost host{argc, arguments.data()};

    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    const auto run = reinterpret_cast<QmRunFunction>(dlsym(handle, QM_RUN_SYMBOL));
    if (!run)
    {
        dlclose(handle);
        return;
    }
    try
    {
        run(&host);
    }
    catch (...)
    {
        // Unloading code that has just thrown out of itself is not safe, so it stays loaded.
        return;
    }
    // On the normal path the library stays loaded until the process ends.
}

void Restart(const std::vector<std::string> &arguments)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    self[length] = '\0';
    std::vector<char *> list;
    list.push_back(self);
    for (const std::string &argument : arguments)
        list.push_back(const_cast<char *>(argument.c_str()));
    list.push_back(nullptr);
    // Started directly, never through a shell, so no argument is interpreted.
    pid_t child;
    posix_spawn(&child, self, nullptr, nullptr, list.data(), environ);
}

int SecondInstance()
{
    const long number = Instance::ParseChannelNumber(TNamedBlock::ReadText(QM_FORM_BLOCK));
    if (number > 0)
        Instance::SendWake(number);
    return 0;
}
}

std::string ProgramFolder()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "./";
    const std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

std::vector<std::string> RestartArguments(int argc, char **argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i)
        text += std::string(argv[i]) + ' ';
    std::vector<std::string> arguments;
    std::string word;
    for (char c : text)
    {
        if (c != ' ')
            word += c;
        else if (!word.empty())
            arguments.push_back(std::move(word)), word.clear();
    }
    return arguments;
}

int Run(int argc, char **argv)
{
    TNamedBlock bell(QM_BELL_BLOCK);
    // Holding the block is what makes an instance the first one; the text is kept for readers.
    // Without a private folder for the block there is no guard, and the client still starts.
    switch (bell.CreateExclusive())
    {
    case TNamedBlock::TCreateResult::HeldElsewhere:
        return SecondInstance();
    case TNamedBlock::TCreateResult::Created:
        bell.WriteText(QM_BELL_TEXT);
        break;
    case TNamedBlock::TCreateResult::Unavailable:
        break;
    }

    SleepMs(EnvironmentMs("QM_LAUNCHER_START_DELAY_MS", StartDelayMs));

    const std::string folder = ProgramFolder();
    const std::string library = folder + QM_LIBRARY_FILE;
    const std::string pending = folder + QM_PENDING_LIBRARY_FILE;
    TFileId abandoned;
    if (Exists(pending) && !InstallPending(library, pending))
        abandoned = FileId(pending);

    CallLibrary(library, argc, argv);

    bell.Close();

    // A pending library this launcher could not install would bring it straight back here after
    // every restart, so only a new one (written during Run) restarts.
    const TFileId now = FileId(pending);
    if (now.Exists && !(now == abandoned))
        Restart(RestartArguments(argc, argv));
    return 0;
}

}
