#include "sim/queue_readiness.h"

#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace sim {
namespace {

// The write end of a pipe without a reader: poll() reports POLLERR on it.
platform::UniqueFd<platform::CloseDirectly> makeErrorFile()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "error file of a simulated node");
    ::close(ends[0]);
    return platform::UniqueFd<platform::CloseDirectly>(ends[1]);
}

} // namespace

QueueReadiness::QueueReadiness()
    : ready_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)), error_(makeErrorFile())
{
    if (!ready_)
        throw std::system_error(errno, std::generic_category(), "readiness of a simulated node");
}

int QueueReadiness::newDescriptor() const
{
    return ::fcntl(error_.get(), F_DUPFD_CLOEXEC, 0);
}

void QueueReadiness::stream(int fd) const
{
    clear();
    ::dup3(ready_.get(), fd, O_CLOEXEC);
}

void QueueReadiness::stop(int fd) const
{
    // A poll() already waiting holds the eventfd itself: the signal wakes it,
    // and the next wait sees the error file.
    signal();
    ::dup3(error_.get(), fd, O_CLOEXEC);
}

void QueueReadiness::signal() const
{
    // A time already past: the timer fires at once.
    signalAt(timespec{0, 1});
}

void QueueReadiness::signalAt(const timespec &due) const
{
    const itimerspec once{{0, 0}, due};
    ::timerfd_settime(ready_.get(), TFD_TIMER_ABSTIME, &once, nullptr);
}

void QueueReadiness::clear() const
{
    // Disarming also forgets that the timer fired.
    const itimerspec disarmed{};
    ::timerfd_settime(ready_.get(), 0, &disarmed, nullptr);
}

} // namespace sim
