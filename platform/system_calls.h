#pragma once

#include <poll.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

namespace platform {

// The system calls that a signal can interrupt (EINTR), as the real seam and
// the descriptor helpers below make them. Production uses realSystemCalls();
// tests derive from it to interrupt a call.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    virtual int open(const char *path, int flags);
    virtual int ioctl(int fd, unsigned long request, void *argument);
    virtual ssize_t read(int fd, void *buffer, std::size_t size);
    virtual ssize_t write(int fd, const void *data, std::size_t size);
    virtual int poll(pollfd *descriptors, nfds_t count, int timeoutMs);
    virtual int nanosleep(const timespec *duration, timespec *left);
};

SystemCalls &realSystemCalls();

// Makes `call` again while it fails with EINTR; returns its last result.
template <typename Call>
auto retryInterrupted(Call call) -> decltype(call())
{
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// The calls outside the seam (the process's own pipes and waits) go
// through these helpers, which resume an interrupted call.

// read(2), made again while interrupted.
ssize_t readRetrying(int fd, void *buffer, std::size_t size, SystemCalls &calls = realSystemCalls());

// Writes all `size` bytes, resuming after interruptions and partial writes;
// false with errno when the rest cannot be written.
bool writeAll(int fd, const void *data, std::size_t size, SystemCalls &calls = realSystemCalls());

// A poll timeout without limit.
constexpr std::chrono::milliseconds kWaitWithoutLimit{-1};

// poll(2) that waits until a descriptor is ready or the whole timeout has
// passed: an interrupted wait resumes for the time left. Returns as poll
// does, never EINTR.
int pollRetrying(pollfd *descriptors, nfds_t count, std::chrono::milliseconds timeout,
                 SystemCalls &calls = realSystemCalls());

// Sleeps for the whole duration: a sleep cut short by a signal goes on for
// the time left.
void sleepFor(std::chrono::nanoseconds duration, SystemCalls &calls = realSystemCalls());

} // namespace platform
