#include "gentl/handle_table.h"

#include <stdexcept>
#include <utility>

int64_t ComposeHandle(uint64_t counter, int64_t kind)
{
    const int64_t shifted = static_cast<int64_t>(counter << 4);
    if ((shifted >> 4) != static_cast<int64_t>(counter) || counter > static_cast<uint64_t>(INT64_MAX))
        throw std::runtime_error("Internal error. Out of handles.");
    return shifted + kind;
}

int64_t HandleKindOf(int64_t handle)
{
    return handle & 0xF;
}

int64_t MakeBufferHandle(int64_t index)
{
    if (index < 0)
        throw std::runtime_error("Internal error. Out of handles.");
    return ComposeHandle(static_cast<uint64_t>(index), kBufferHandle);
}

bool IsBufferHandle(int64_t handle)
{
    return HandleKindOf(handle) == kBufferHandle;
}

int64_t BufferIndexFromHandle(int64_t handle)
{
    return IsBufferHandle(handle) ? handle >> 4 : -1;
}

HandleTable &HandleTable::Instance()
{
    static platform::TornDownAtExit<HandleTable, &HandleTable::Clear> table;
    return table.get();
}

template <typename Entry>
int64_t HandleTable::Add(std::map<int64_t, Entry> &map, Entry entry, HandleKind kind)
{
    Entry replaced;
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t counter = counter_++;
    const int64_t handle = ComposeHandle(counter, kind);
    replaced = std::exchange(map[handle], std::move(entry));
    return handle;
}

template <typename Entry>
Entry HandleTable::Find(const std::map<int64_t, Entry> &map, int64_t handle)
{
    const auto entry = map.find(handle);
    return entry != map.end() ? entry->second : Entry{};
}

int64_t HandleTable::AddModuleEntry(ModuleEntry entry)
{
    return Add(modules_, std::move(entry), kModuleHandle);
}

int64_t HandleTable::AddPort(std::shared_ptr<IPort> port)
{
    return Add(ports_, std::move(port), kPortHandle);
}

int64_t HandleTable::AddEventSource(std::shared_ptr<IEventSource> source)
{
    return Add(eventSources_, std::move(source), kEventSourceHandle);
}

int64_t HandleTable::AddEvent(std::shared_ptr<IEvent> event)
{
    return Add(events_, std::move(event), kEventHandle);
}

std::shared_ptr<IModule> HandleTable::GetModule(int64_t handle) const
{
    if (HandleKindOf(handle) != kModuleHandle)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return Find(modules_, handle).module;
}

std::shared_ptr<IPort> HandleTable::GetPort(int64_t handle) const
{
    const int64_t kind = HandleKindOf(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind == kPortHandle)
        return Find(ports_, handle);
    if (kind == kModuleHandle)
        return Find(modules_, handle).port;
    return nullptr;
}

std::shared_ptr<IEventSource> HandleTable::GetEventSource(int64_t handle) const
{
    const int64_t kind = HandleKindOf(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind == kEventSourceHandle)
        return Find(eventSources_, handle);
    if (kind == kModuleHandle)
        return Find(modules_, handle).eventSource;
    return nullptr;
}

std::shared_ptr<IEvent> HandleTable::GetEvent(int64_t handle) const
{
    if (HandleKindOf(handle) != kEventHandle)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return Find(events_, handle);
}

template <typename Entry>
bool HandleTable::Take(std::map<int64_t, Entry> &map, int64_t handle, Entry &released)
{
    const auto entry = map.find(handle);
    if (entry == map.end())
        return false;
    released = std::move(entry->second);
    map.erase(entry);
    return true;
}

bool HandleTable::Remove(int64_t handle)
{
    // The released object is destroyed after the lock, when this leaves scope.
    ModuleEntry module;
    std::shared_ptr<IPort> port;
    std::shared_ptr<IEventSource> eventSource;
    std::shared_ptr<IEvent> event;
    std::lock_guard<std::mutex> lock(mutex_);
    switch (HandleKindOf(handle)) {
    case kModuleHandle:
        return Take(modules_, handle, module);
    case kPortHandle:
        return Take(ports_, handle, port);
    case kEventSourceHandle:
        return Take(eventSources_, handle, eventSource);
    case kEventHandle:
        return Take(events_, handle, event);
    default:
        return false;
    }
}

size_t HandleTable::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return modules_.size() + ports_.size() + eventSources_.size() + events_.size();
}

template <typename Entry>
void HandleTable::ReleaseAll(std::map<int64_t, Entry> &map)
{
    std::map<int64_t, Entry> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released.swap(map);
    }
}

void HandleTable::Clear()
{
    // Each map is emptied under the lock and its objects released after it,
    // so that their destructors find the table usable (and that map empty).
    ReleaseAll(modules_);
    ReleaseAll(ports_);
    ReleaseAll(eventSources_);
    ReleaseAll(events_);
}
