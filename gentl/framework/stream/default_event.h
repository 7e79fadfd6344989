#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gentl/framework/stream/i_event.h"
#include "gentl/framework/stream/timed_lock.h"
#include "platform/level_pipe.h"

// An event that waits with poll on a set of pipes: entry 0 is its own kill
// pipe, the others duplicate the pipes that its source signals. One thread at
// a time waits inside GetData; others queue for it with their own timeout.
//
// The descriptors of the pipes live in a shared wait set: a waiter holds the
// set for the whole wait, so tearing the event down (unregistering, closing
// the stream) forces the kill pipe readable for good and leaves the closing
// of the descriptors to whoever drops the set last. Nothing waits for the
// waiter, and the waiter never polls a closed descriptor.
class CDefaultEvent : public IEvent {
public:
    CDefaultEvent() = default;
    CDefaultEvent(const CDefaultEvent &) = delete;
    CDefaultEvent &operator=(const CDefaultEvent &) = delete;
    ~CDefaultEvent() override;

    int32_t GetData(void *pBuffer, size_t *piSize, uint64_t iTimeout) override;
    int32_t Kill() override;

    // Appends duplicates of the given pipes (empty pipes for null entries)
    // behind a new kill pipe; attaches the event.
    virtual int32_t SetWaitHandles(platform::LevelPipe *const *pipes, size_t count);
    // Wakes a waiter with -1012, releases the pipes, forgets the handle.
    virtual void Detach();
    virtual void SetHandle(void *hEvent);

    void *GetHandle();
    uint64_t GetFiredCount() const { return firedCount_.load(); }
    // True while the event is attached and every pipe of its wait set,
    // the kill pipe included, exists: only then can a waiter be woken.
    bool CanWakeWaiters();

protected:
    // Reads the event's data once one of the source's pipes is readable. A
    // null buffer asks for the size only.
    virtual int32_t ReadEventData(void *pBuffer, size_t *piSize) = 0;

    void Teardown();

private:
    struct WaitSet {
        // Never null; an empty pipe stands for one that could not be made.
        std::vector<std::shared_ptr<platform::LevelPipe>> pipes;
        std::mutex killMutex;
        uint64_t killCount = 0; // kills not yet consumed by a waiter
    };

    std::shared_ptr<WaitSet> CurrentWaitSet(bool *attached);
    // 0 with the index of the first readable pipe, or the failure status.
    int32_t WaitForReadable(const WaitSet &waitSet, uint64_t iTimeout, size_t *readable);
    int32_t ConsumeKill(WaitSet &waitSet);

    std::mutex stateMutex_; // guards the three fields below
    bool attached_ = false;
    void *handle_ = nullptr;
    std::shared_ptr<WaitSet> waitSet_;
    std::atomic<uint64_t> firedCount_{0};
    TimedLock waiterLock_;
};
