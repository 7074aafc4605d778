// A stand-in main library for the launcher tests: its Run records what happened into the file
// named by QM_TEST_RECORD, one line per event, and behaves as QM_TEST_MODE says:
//   serve  (default) hold "qmcoreform", publish as QM_TEST_PUBLISH says, count wakes until the
//          file QM_TEST_QUIT exists
//   return return at once
//   throw  throw out of Run
// QM_TEST_PUBLISH: number (default), empty (block held, no text), noblock, suffix ("<n>x"),
// prefix (" <n>").
// QM_TEST_PENDING_ONCE=<flag file>: unless the flag exists, create it and copy this library to
// the pending place, as an update would.

#include "launcher/Boundary.h"
#include "platform/Instance.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool Exists(const std::string &path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

void Record(const std::string &line)
{
    const std::string text = line + " pid=" + std::to_string(getpid()) + "\n";
    const int file = open(Env("QM_TEST_RECORD").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    // One write per line, so lines of several processes never interleave.
    (void)write(file, text.data(), text.size());
    close(file);
}

std::string ProgramFolder()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

void MakePendingOnce()
{
    const std::string flag = Env("QM_TEST_PENDING_ONCE");
    if (flag.empty() || Exists(flag))
        return;
    std::ofstream(flag) << "1";
    const std::string folder = ProgramFolder();
    std::ifstream source(folder + QM_LIBRARY_FILE, std::ios::binary);
    std::ofstream(folder + QM_PENDING_LIBRARY_FILE, std::ios::binary) << source.rdbuf();
    Record("pending");
}

void Serve()
{
    const std::string publish = Env("QM_TEST_PUBLISH");
    Instance::TNamedBlock form(QM_FORM_BLOCK);
    Instance::TWakeReceiver wake;
    if (publish != "noblock")
        form.CreateExclusive();
    const std::string number = std::to_string(wake.Number());
    if (publish.empty() || publish == "number")
        form.WriteText(number);
    else if (publish == "suffix")
        form.WriteText(number + "x");
    else if (publish == "prefix")
        form.WriteText(" " + number);
    Record("published");

    const std::string quit = Env("QM_TEST_QUIT");
    while (!Exists(quit))
    {
        pollfd waiting{wake.Descriptor(), POLLIN, 0};
        poll(&waiting, 1, 10);
        for (int count = wake.TakeWakes(); count > 0; --count)
            Record("wake");
    }
}
}

extern "C" __attribute__((visibility("default"))) void Run(QmHost *host)
{
    std::string line = "run args=";
    for (int i = 0; i < host->argc; ++i)
        line += std::string("[") + host->argv[i] + "]";
    Record(line);
    MakePendingOnce();

    const std::string mode = Env("QM_TEST_MODE");
    if (mode == "throw")
    {
        Record("throwing");
        throw std::runtime_error("escaping Run");
    }
    if (mode != "return")
        Serve();
    Record("end");
}
