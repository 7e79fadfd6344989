/*
 * Builds the pipe-based level signal on POSIX calls. MakePipePair creates a close-on-exec pipe
 * whose read end is non-blocking. SignalPipe writes a byte only when a zero-timeout poll finds the
 * read end empty, which keeps at most one byte in the pipe. DrainPipe takes one byte back out.
 * Every read, write and poll is retried on EINTR.
 */
#include "gentl/framework/stream/pipe_pair.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

bool SetNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// -1 on failure, else 1 when the read end is readable, 0 when not.
int PollReadable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    int result;
    do {
        // A timeout of 0 makes poll only check readiness, never wait.
        result = ::poll(&entry, 1, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return -1;
    return (result > 0 && (entry.revents & POLLIN) != 0) ? 1 : 0;
}

int DuplicateEnd(const platform::UniqueFd<platform::CloseDirectly> &end,
                 platform::UniqueFd<platform::CloseDirectly> &copy)
{
    if (!end)
        return 0;
    // F_DUPFD_CLOEXEC gives the copy close-on-exec as well; -1 on failure leaves copy empty.
    copy.reset(::fcntl(end.get(), F_DUPFD_CLOEXEC, 0));
    return copy ? 0 : -1;
}

} // namespace

std::unique_ptr<PipePair> MakePipePair()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return nullptr;
    auto pair = std::make_unique<PipePair>();
    pair->readEnd.reset(ends[0]);
    pair->writeEnd.reset(ends[1]);
    if (!SetNonBlocking(ends[0])) {
        // errno is saved because destroying the pair closes both ends, and those close calls may
        // overwrite it.
        const int error = errno;
        pair.reset();
        errno = error;
        return nullptr;
    }
    return pair;
}

std::unique_ptr<PipePair> DuplicatePipePair(const PipePair &pair)
{
    auto copy = std::make_unique<PipePair>();
    // On failure, destroying copy closes any end that was already duplicated.
    if (DuplicateEnd(pair.readEnd, copy->readEnd) != 0 || DuplicateEnd(pair.writeEnd, copy->writeEnd) != 0)
        return nullptr;
    return copy;
}

int SignalPipe(PipePair *pipe)
{
    if (pipe == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const int readable = PollReadable(pipe->readEnd.get());
    // A readable pipe means the level is already raised, so 0 is returned without writing a second
    // byte; a poll failure gives -1.
    if (readable != 0)
        return readable < 0 ? -1 : 0;
    const char byte = 0;
    ssize_t written;
    do {
        written = ::write(pipe->writeEnd.get(), &byte, 1);
    } while (written < 0 && errno == EINTR);
    return written == 1 ? 0 : -1;
}

void DrainPipe(PipePair &pipe)
{
    char byte;
    ssize_t result;
    // Because the read end is non-blocking, an empty pipe ends the loop with EAGAIN, and that
    // result is ignored.
    do {
        result = ::read(pipe.readEnd.get(), &byte, 1);
    } while (result < 0 && errno == EINTR);
}
