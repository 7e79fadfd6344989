#include "gentl/framework/stream/default_event.h"

#include <algorithm>
#include <chrono>
#include <poll.h>

#include "gentl/framework/stream/event_handles.h"
#include "gentl/gentl_api.h"
#include "gentl/trace.h"
#include "platform/system_calls.h"

namespace {

// The kill count of a torn-down event: its kill pipe stays readable for good.
constexpr uint64_t kTornDownKillCount = 0x3FFFFFFFFFFFFFFFull;

std::vector<pollfd> PollSet(const std::vector<std::shared_ptr<platform::LevelPipe>> &pipes)
{
    std::vector<pollfd> entries(pipes.size());
    for (size_t index = 0; index < pipes.size(); ++index) {
        // poll skips negative descriptors: a pipe that could not be made.
        entries[index].fd = pipes[index]->readFd();
        entries[index].events = POLLIN;
    }
    return entries;
}

bool FirstReadable(const std::vector<pollfd> &entries, size_t *readable)
{
    for (size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].fd >= 0 && (entries[index].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            *readable = index;
            return true;
        }
    }
    return false;
}

int32_t PollFailure()
{
    if (IsTraceEnabled(kTraceEvents, 2))
        TraceLine("Error: CDefaultEvent::GetData failed, WaitExWaitMultipleObjectsWithTimeout returns %d. Only 0 or "
                  "Timeout expected",
                  -1);
    return GC_ERR_ERROR;
}

} // namespace

CDefaultEvent::~CDefaultEvent()
{
    Teardown();
}

std::shared_ptr<CDefaultEvent::WaitSet> CDefaultEvent::CurrentWaitSet(bool *attached)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    *attached = attached_;
    return waitSet_;
}

int32_t CDefaultEvent::GetData(void *pBuffer, size_t *piSize, uint64_t iTimeout)
{
    bool attached = false;
    const std::shared_ptr<WaitSet> waitSet = CurrentWaitSet(&attached);
    if (!attached)
        return GC_ERR_NOT_INITIALIZED;
    if (!waitSet || waitSet->pipes.size() < 2)
        return GC_ERR_ERROR;
    if (!waiterLock_.TryLockFor(std::min<uint64_t>(iTimeout, TimedLock::kWaitForever)))
        return GC_ERR_TIMEOUT;
    TimedLockGuard waiter(waiterLock_);
    // Without its kill pipe neither EventKill nor a teardown could end the wait.
    if (!waitSet->pipes[0]->isValid())
        return GC_ERR_ERROR;

    size_t readable = 0;
    const int32_t status = WaitForReadable(*waitSet, iTimeout, &readable);
    if (status != GC_ERR_SUCCESS)
        return status;
    if (readable == 0)
        return ConsumeKill(*waitSet);
    const int32_t result = ReadEventData(pBuffer, piSize);
    if (result == GC_ERR_SUCCESS && pBuffer != nullptr)
        ++firedCount_;
    return result;
}

int32_t CDefaultEvent::WaitForReadable(const WaitSet &waitSet, uint64_t iTimeout, size_t *readable)
{
    std::vector<pollfd> entries = PollSet(waitSet.pipes);
    const auto timeout =
        iTimeout >= TimedLock::kWaitForever ? platform::kWaitWithoutLimit : std::chrono::milliseconds(iTimeout);
    const int result = platform::pollRetrying(entries.data(), entries.size(), timeout);
    if (result == 0)
        return GC_ERR_TIMEOUT;
    if (result < 0 || !FirstReadable(entries, readable))
        return PollFailure();
    return GC_ERR_SUCCESS;
}

int32_t CDefaultEvent::ConsumeKill(WaitSet &waitSet)
{
    std::lock_guard<std::mutex> lock(waitSet.killMutex);
    if (waitSet.killCount > 0)
        --waitSet.killCount;
    if (waitSet.killCount == 0)
        waitSet.pipes[0]->clear();
    return GC_ERR_ABORT;
}

int32_t CDefaultEvent::Kill()
{
    bool attached = false;
    const std::shared_ptr<WaitSet> waitSet = CurrentWaitSet(&attached);
    if (!attached)
        return GC_ERR_NOT_INITIALIZED;
    if (!waitSet || waitSet->pipes.empty())
        return GC_ERR_NOT_IMPLEMENTED;
    std::lock_guard<std::mutex> lock(waitSet->killMutex);
    ++waitSet->killCount;
    waitSet->pipes[0]->signal();
    return GC_ERR_SUCCESS;
}

int32_t CDefaultEvent::SetWaitHandles(platform::LevelPipe *const *pipes, size_t count)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (pipes != nullptr && count != 0) {
        auto waitSet = std::make_shared<WaitSet>();
        waitSet->pipes.push_back(std::make_shared<platform::LevelPipe>(platform::LevelPipe::create()));
        if (waitSet_)
            waitSet->pipes.insert(waitSet->pipes.end(), waitSet_->pipes.begin() + 1, waitSet_->pipes.end());
        for (size_t index = 0; index < count; ++index)
            waitSet->pipes.push_back(std::make_shared<platform::LevelPipe>(
                pipes[index] != nullptr ? pipes[index]->duplicate() : platform::LevelPipe()));
        waitSet_ = std::move(waitSet);
    }
    attached_ = true;
    return GC_ERR_SUCCESS;
}

void CDefaultEvent::Detach()
{
    Teardown();
}

void CDefaultEvent::SetHandle(void *hEvent)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    handle_ = hEvent;
}

void *CDefaultEvent::GetHandle()
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return handle_;
}

bool CDefaultEvent::CanWakeWaiters()
{
    bool attached = false;
    const std::shared_ptr<WaitSet> waitSet = CurrentWaitSet(&attached);
    if (!attached || !waitSet || waitSet->pipes.size() < 2)
        return false;
    return std::all_of(waitSet->pipes.begin(), waitSet->pipes.end(),
                       [](const std::shared_ptr<platform::LevelPipe> &pipe) { return pipe->isValid(); });
}

void CDefaultEvent::Teardown()
{
    std::shared_ptr<WaitSet> waitSet;
    void *handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        waitSet = std::move(waitSet_);
        waitSet_.reset();
        attached_ = false;
        handle = handle_;
        handle_ = nullptr;
    }
    firedCount_ = 0;
    if (waitSet && !waitSet->pipes.empty()) {
        {
            std::lock_guard<std::mutex> lock(waitSet->killMutex);
            waitSet->killCount = kTornDownKillCount;
            waitSet->pipes[0]->signal();
        }
        if (waiterLock_.IsTaken() && IsTraceEnabled(kTraceEvents, 2))
            TraceLine("Event object in use by a thread is being deleted.");
    }
    // A waiter still holds the set; its descriptors close when it lets go.
    waitSet.reset();
    if (handle != nullptr)
        RemoveEventHandle(handle);
}
