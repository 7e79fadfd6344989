#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vellog_0_1_2::vellog {

// One object per calling thread, made on the thread's first request and kept
// for the container's lifetime.
template <typename T>
class PerThread {
public:
    template <typename Make>
    T &Get(Make &&make)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::unique_ptr<T> &slot = items_[std::this_thread::get_id()];
        if (!slot)
            slot = make();
        return *slot;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::thread::id, std::unique_ptr<T>> items_;
};

} // namespace vellog_0_1_2::vellog
