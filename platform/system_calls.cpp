/*
 * Wraps the POSIX calls in SystemCalls methods that only forward, so that tests can replace them.
 * The helpers built on any SystemCalls read with EINTR retries, write a whole buffer, poll against
 * a fixed deadline and sleep through interruptions.
 */
#include "platform/system_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/never_destroyed.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that poll never wakes
// before it, and cut to what poll accepts.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // Rounded up, so 1.2 ms left gives 2 and the next poll ends at or after the deadline; capped
    // at INT_MAX for poll's int timeout.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(milliseconds, INT_MAX));
}

} // namespace

int SystemCalls::open(const char *path, int flags)
{
    return ::open(path, flags);
}

int SystemCalls::ioctl(int fd, unsigned long request, void *argument)
{
    return ::ioctl(fd, request, argument);
}

ssize_t SystemCalls::read(int fd, void *buffer, std::size_t size)
{
    return ::read(fd, buffer, size);
}

ssize_t SystemCalls::write(int fd, const void *data, std::size_t size)
{
    return ::write(fd, data, size);
}

int SystemCalls::poll(pollfd *descriptors, nfds_t count, int timeoutMs)
{
    return ::poll(descriptors, count, timeoutMs);
}

int SystemCalls::nanosleep(const timespec *duration, timespec *left)
{
    return ::nanosleep(duration, left);
}

// Never destroyed, as realOs(), which holds it.
SystemCalls &realSystemCalls()
{
    static NeverDestroyed<SystemCalls> instance;
    return instance.get();
}

ssize_t readRetrying(int fd, void *buffer, std::size_t size, SystemCalls &calls)
{
    return retryInterrupted([&] { return calls.read(fd, buffer, size); });
}

bool writeAll(int fd, const void *data, std::size_t size, SystemCalls &calls)
{
    const char *next = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = retryInterrupted([&] { return calls.write(fd, next, size); });
        if (written < 0)
            return false;
        // A write that takes nothing would loop forever, so it fails as EIO.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // Partial writes resume where they stopped: with 10 bytes and 4 taken, 6 remain, written
        // from next.
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int pollRetrying(pollfd *descriptors, nfds_t count, std::chrono::milliseconds timeout, SystemCalls &calls)
{
    if (timeout < std::chrono::milliseconds::zero())
        return retryInterrupted([&] { return calls.poll(descriptors, count, -1); });
    // The deadline is fixed once, so retries after EINTR do not lengthen the total wait.
    const Clock::time_point deadline = Clock::now() + timeout;
    int wait = static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
    for (;;) {
        const int ready = calls.poll(descriptors, count, wait);
        const bool interrupted = ready == -1 && errno == EINTR;
        // A wait longer than poll accepts is made in turns.
        const bool turnEnded = ready == 0 && Clock::now() < deadline;
        if (!interrupted && !turnEnded)
            return ready;
        // The next wait is what remains until the deadline: a timeout of INT_MAX plus 5 ms waits
        // INT_MAX ms, then 5 ms.
        wait = millisecondsUntil(deadline);
    }
}

void sleepFor(std::chrono::nanoseconds duration, SystemCalls &calls)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    // Split into whole seconds and the rest, so 1.5 s gives {1, 500000000}. Passing left as both
    // request and remainder makes a repeated sleep cover only the unslept rest.
    timespec left{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
    retryInterrupted([&] { return calls.nanosleep(&left, &left); });
}

} // namespace platform
