/*
 * Implements TimedLock with a taken_ flag guarded by a mutex and a condition variable. Waiters
 * check the flag again after every wakeup, and Unlock notifies one waiter after releasing the
 * mutex.
 */
#include "gentl/framework/stream/timed_lock.h"

#include <chrono>

bool TimedLock::TryLockFor(uint64_t milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // 0xFFFFFFFF or more waits without a deadline.
    if (milliseconds >= kWaitForever) {
        released_.wait(lock, [this] { return !taken_; });
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        if (!released_.wait_until(lock, deadline, [this] { return !taken_; }))
            return false;
    }
    taken_ = true;
    return true;
}

void TimedLock::Unlock()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken_ = false;
    }
    released_.notify_one();
}

bool TimedLock::IsTaken()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
}
