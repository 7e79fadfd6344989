#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A lock that a thread may wait for with a limit in milliseconds, measured on
// the monotonic clock, and that another thread may ask about.
class TimedLock {
public:
    static constexpr uint64_t kWaitForever = 0xFFFFFFFFull;

    // Takes the lock, waiting at most `milliseconds` (kWaitForever and above:
    // without limit); false when it stayed taken.
    bool TryLockFor(uint64_t milliseconds);
    void Unlock();
    bool IsTaken();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool taken_ = false;
};

// Releases a TimedLock that was taken, when the scope ends.
class TimedLockGuard {
public:
    explicit TimedLockGuard(TimedLock &lock) : lock_(lock) {}
    TimedLockGuard(const TimedLockGuard &) = delete;
    TimedLockGuard &operator=(const TimedLockGuard &) = delete;
    ~TimedLockGuard() { lock_.Unlock(); }

private:
    TimedLock &lock_;
};
