#include "platform/level_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/system_calls.h"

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
    const int ready = pollRetrying(&entry, 1, std::chrono::milliseconds::zero());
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
    return writeAll(writeEnd_.get(), &byte, 1);
}

void LevelPipe::clear()
{
    if (!isValid())
        return;
    char byte;
    readRetrying(readEnd_.get(), &byte, 1);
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
