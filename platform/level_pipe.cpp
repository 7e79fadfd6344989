#include "platform/level_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

LevelPipe LevelPipe::create()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    End readEnd(ends[0]);
    End writeEnd(ends[1]);
    if (!setNonBlocking(readEnd.get())) {
        const int error = errno;
        readEnd.reset();
        writeEnd.reset();
        errno = error;
        return {};
    }
    return LevelPipe(std::move(readEnd), std::move(writeEnd));
}

int LevelPipe::pending() const
{
    pollfd entry{readEnd_.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready == -1 && errno == EINTR);
    if (ready == -1)
        return -1;
    return ready == 1 && (entry.revents & POLLIN) != 0 ? 1 : 0;
}

bool LevelPipe::signal()
{
    if (!isValid()) {
        errno = EBADF;
        return false;
    }
    const int readable = pending();
    if (readable != 0)
        return readable == 1;
    const char byte = 1;
    ssize_t written;
    do {
        written = ::write(writeEnd_.get(), &byte, 1);
    } while (written == -1 && errno == EINTR);
    return written == 1;
}

void LevelPipe::clear()
{
    if (!isValid())
        return;
    char byte;
    ssize_t got;
    do {
        got = ::read(readEnd_.get(), &byte, 1);
    } while (got == -1 && errno == EINTR);
}

bool LevelPipe::isSignalled() const
{
    return isValid() && pending() == 1;
}

LevelPipe LevelPipe::duplicate() const
{
    if (!isValid())
        return {};
    End readEnd(::fcntl(readEnd_.get(), F_DUPFD_CLOEXEC, 0));
    End writeEnd(::fcntl(writeEnd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!readEnd || !writeEnd)
        return {};
    return LevelPipe(std::move(readEnd), std::move(writeEnd));
}

} // namespace platform
