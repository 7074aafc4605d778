#include "platform/Instance.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Blocks are small files in a private per-user folder, held by an open-file-description lock
// (F_OFD_SETLK): the kernel drops it when the last descriptor closes, also after kill -9, and
// O_CLOEXEC keeps a restarted launcher from inheriting it. Readers test the lock with
// F_OFD_GETLK, which never takes it, so a reader can never make a holder's exclusive create fail.
// The wake channel is a datagram socket in the abstract namespace (it vanishes with its owner);
// the receiver asks the kernel for each sender's credentials and accepts only its own user.

namespace Instance
{
namespace
{
const char WakeText[] = "wake";

bool IsPrivateFolder(const std::string &path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string MakePrivateFolder(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // Someone else's folder, a link or a folder others can write is never used.
    return IsPrivateFolder(path) ? path + "/" : std::string();
}

std::string BlockPath(const std::string &name)
{
    const std::string folder = BlockFolder();
    return folder.empty() ? std::string() : folder + name;
}

bool HeldByOther(int file)
{
    struct flock probe;
    std::memset(&probe, 0, sizeof probe);
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(file, F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

socklen_t WakeAddress(long number, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Leading zero byte: abstract namespace. The user id keeps users apart by name as well.
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "quillmart-wake-%u-%ld",
                                     static_cast<unsigned>(geteuid()), number);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}
}

std::string BlockFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
    {
        const std::string folder = MakePrivateFolder(std::string(runtime) + "/quillmart");
        if (!folder.empty())
            return folder;
    }
    return MakePrivateFolder("/tmp/quillmart-" + std::to_string(geteuid()));
}

TNamedBlock::TNamedBlock(std::string name) : FName(std::move(name))
{
}

TNamedBlock::~TNamedBlock()
{
    Close();
}

TNamedBlock::TCreateResult TNamedBlock::CreateExclusive()
{
    if (FFile >= 0)
        return TCreateResult::Created;
    const std::string path = BlockPath(FName);
    if (path.empty())
        return TCreateResult::Unavailable;
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return TCreateResult::Unavailable;
    struct flock hold;
    std::memset(&hold, 0, sizeof hold);
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    if (fcntl(file, F_OFD_SETLK, &hold) != 0)
    {
        const int error = errno;
        close(file);
        return (error == EAGAIN || error == EACCES) ? TCreateResult::HeldElsewhere : TCreateResult::Unavailable;
    }
    // Whatever a dead holder left behind is not part of this block.
    if (ftruncate(file, 0) != 0)
    {
        close(file);
        return TCreateResult::Unavailable;
    }
    FFile = file;
    return TCreateResult::Created;
}

bool TNamedBlock::WriteText(const std::string &text)
{
    if (FFile < 0)
        return false;
    if (ftruncate(FFile, 0) != 0)
        return false;
    const std::string stored = text + '\0';
    return pwrite(FFile, stored.data(), stored.size(), 0) == static_cast<ssize_t>(stored.size());
}

void TNamedBlock::Close()
{
    if (FFile < 0)
        return;
    // Emptied first so that even a reader racing the release sees no text.
    (void)ftruncate(FFile, 0);
    close(FFile);
    FFile = -1;
}

std::string TNamedBlock::ReadText(const std::string &name)
{
    const std::string path = BlockPath(name);
    if (path.empty())
        return std::string();
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return std::string();
    std::string text;
    if (HeldByOther(file))
    {
        char buffer[64];
        const ssize_t count = pread(file, buffer, sizeof buffer, 0);
        const void *end = count > 0 ? std::memchr(buffer, '\0', static_cast<size_t>(count)) : nullptr;
        if (end)
            text.assign(buffer, static_cast<size_t>(static_cast<const char *>(end) - buffer));
    }
    close(file);
    return text;
}

long ParseChannelNumber(const std::string &text)
{
    if (text.empty() || text.size() > 18)
        return 0;
    long value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool SendWake(long number)
{
    if (number <= 0)
        return false;
    const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = WakeAddress(number, address);
    // Posted, never waited for: a full queue drops the request like a full message queue would.
    const bool sent = sendto(sender, WakeText, sizeof WakeText - 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr *>(&address), length) == sizeof WakeText - 1;
    close(sender);
    return sent;
}

TWakeReceiver::TWakeReceiver()
{
    const int receiver = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (receiver < 0)
        return;
    const int on = 1;
    if (setsockopt(receiver, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
    {
        close(receiver);
        return;
    }
    // The process id is the natural number; another pid namespace on the same network namespace
    // may have taken it, so a few random numbers follow.
    std::random_device seed;
    std::uniform_int_distribution<long> pick(1, INT_MAX);
    long number = getpid();
    for (int attempt = 0; attempt < 8; ++attempt, number = pick(seed))
    {
        sockaddr_un address;
        const socklen_t length = WakeAddress(number, address);
        if (bind(receiver, reinterpret_cast<const sockaddr *>(&address), length) == 0)
        {
            FSocket = receiver;
            FNumber = number;
            return;
        }
        if (errno != EADDRINUSE)
            break;
    }
    close(receiver);
}

TWakeReceiver::~TWakeReceiver()
{
    if (FSocket >= 0)
        close(FSocket);
}

int TWakeReceiver::TakeWakes()
{
    int wakes = 0;
    while (FSocket >= 0)
    {
        char buffer[32];
        iovec part{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message;
        std::memset(&message, 0, sizeof message);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t count = recvmsg(FSocket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        bool sameUser = false;
        for (cmsghdr *item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item))
        {
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS)
            {
                ucred sender;
                std::memcpy(&sender, CMSG_DATA(item), sizeof sender);
                sameUser = sender.uid == geteuid();
            }
        }
        if (sameUser && !(message.msg_flags & MSG_TRUNC) && count == sizeof WakeText - 1
            && std::memcmp(buffer, WakeText, sizeof WakeText - 1) == 0)
            ++wakes;
    }
    return wakes;
}

}
