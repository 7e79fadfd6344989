#include "capture/grabber/wake_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace V4lX {

WakePipe::WakePipe()
{
    int savedErrno = errno;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        errno = savedErrno;
        return;
    }
    platform::UniqueFd<platform::CloseDirectly> readEnd(ends[0]);
    platform::UniqueFd<platform::CloseDirectly> writeEnd(ends[1]);
    int flags = ::fcntl(readEnd.get(), F_GETFL);
    if (flags == -1 || ::fcntl(readEnd.get(), F_SETFL, flags | O_NONBLOCK) == -1) {
        errno = savedErrno;
        return;
    }
    readEnd_ = std::move(readEnd);
    writeEnd_ = std::move(writeEnd);
}

bool WakePipe::isPending() const
{
    if (!isValid())
        return false;
    pollfd waiting{readEnd_.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, 0);
    } while (ready == -1 && errno == EINTR);
    return ready == 1 && (waiting.revents & POLLIN) != 0;
}

void WakePipe::signal()
{
    if (!isValid() || isPending())
        return;
    const char byte = 1;
    ssize_t written;
    do {
        written = ::write(writeEnd_.get(), &byte, 1);
    } while (written == -1 && errno == EINTR);
}

void WakePipe::consume()
{
    if (!isValid())
        return;
    char byte;
    ssize_t got;
    do {
        got = ::read(readEnd_.get(), &byte, 1);
    } while (got == -1 && errno == EINTR);
}

} // namespace V4lX
