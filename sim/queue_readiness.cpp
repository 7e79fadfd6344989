#include "sim/queue_readiness.h"

#include <fcntl.h>
#include <sys/eventfd.h>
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

QueueReadiness::QueueReadiness() : ready_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), error_(makeErrorFile())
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
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(ready_.get(), &one, sizeof(one));
}

void QueueReadiness::clear() const
{
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = ::read(ready_.get(), &count, sizeof(count));
}

} // namespace sim
