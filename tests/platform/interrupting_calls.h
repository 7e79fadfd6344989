#pragma once

#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/system_calls.h"

namespace platform_testing {

// The real system calls, of which chosen ones are interrupted (EINTR) before
// they do anything, as when a signal arrives.
class InterruptingCalls : public platform::SystemCalls {
public:
    enum class Call { open, ioctl, read, write, poll, nanosleep };

    // The next `times` calls of that kind fail with EINTR, each after
    // `after` has passed.
    void interrupt(Call call, int times, std::chrono::milliseconds after = {})
    {
        interruptions_[call] = times;
        delay_ = after;
    }
    int interruptionsLeft(Call call) { return interruptions_[call]; }

    // Writes at most this many bytes per call.
    std::size_t writeLimit = ~std::size_t{0};
    // The timeout of every poll asked for.
    std::vector<int> pollTimeouts;
    // The duration of every sleep asked for, in nanoseconds.
    std::vector<long long> sleepDurations;

    int open(const char *path, int flags) override
    {
        return interrupted(Call::open) ? -1 : SystemCalls::open(path, flags);
    }
    int ioctl(int fd, unsigned long request, void *argument) override
    {
        return interrupted(Call::ioctl) ? -1 : SystemCalls::ioctl(fd, request, argument);
    }
    ssize_t read(int fd, void *buffer, std::size_t size) override
    {
        return interrupted(Call::read) ? -1 : SystemCalls::read(fd, buffer, size);
    }
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        return interrupted(Call::write) ? -1 : SystemCalls::write(fd, data, std::min(size, writeLimit));
    }
    int poll(pollfd *descriptors, nfds_t count, int timeoutMs) override
    {
        pollTimeouts.push_back(timeoutMs);
        return interrupted(Call::poll) ? -1 : SystemCalls::poll(descriptors, count, timeoutMs);
    }

    // An interrupted sleep has slept half its duration.
    int nanosleep(const timespec *duration, timespec *left) override
    {
        const long long asked = duration->tv_sec * 1000000000LL + duration->tv_nsec;
        sleepDurations.push_back(asked);
        if (!interrupted(Call::nanosleep))
            return SystemCalls::nanosleep(duration, left);
        const long long rest = asked - asked / 2;
        *left = timespec{static_cast<time_t>(rest / 1000000000LL), static_cast<long>(rest % 1000000000LL)};
        return -1;
    }

private:
    bool interrupted(Call call)
    {
        int &left = interruptions_[call];
        if (left == 0)
            return false;
        --left;
        std::this_thread::sleep_for(delay_);
        errno = EINTR;
        return true;
    }

    std::map<Call, int> interruptions_;
    std::chrono::milliseconds delay_{0};
};

} // namespace platform_testing
