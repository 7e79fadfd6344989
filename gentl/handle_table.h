#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/never_destroyed.h"

class IEvent;
class IEventSource;
class IModule;
class IPort;

// Kind tags in the low nibble of a GenTL handle.
enum HandleKind : int64_t {
    kModuleHandle = 0,      // system, interface, device, data stream
    kPortHandle = 1,        // a port that is not a module's own (remote device)
    kEventSourceHandle = 2, // an event source that is not a module
    kEventHandle = 3,
    kBufferHandle = 6, // buffer index * 16 + 6, never stored in the table
};

// Every GenTL handle the producer gives out, with the object behind it. The
// table keeps each object alive while its handle exists. Handles are a
// process-wide running counter shifted left by 4 plus the kind tag; the
// counter starts at 1 and is never reset, so handles never repeat.
//
// Objects leave it (Remove, Clear) after the table lock is released, so their
// destructors may use the table and take their own locks.
//
// The table itself is never destroyed: a consumer thread may be inside an
// export, and a module's thread may still run, while the process ends. At
// exit, or when the library is unloaded, it is cleared where its destructor
// would have run, which closes the modules a consumer left open; a call that
// comes after that finds no handle.
class HandleTable {
public:
    static HandleTable &Instance();

    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;

    // Issue a handle of the object's kind. Throw std::runtime_error "Internal
    // error. Out of handles." when the counter no longer fits. A module is
    // held with its port and event source, which its handle names too.
    template <typename Module>
    int64_t AddModule(const std::shared_ptr<Module> &module)
    {
        return AddModuleEntry({module, module, module});
    }
    int64_t AddPort(std::shared_ptr<IPort> port);
    int64_t AddEventSource(std::shared_ptr<IEventSource> source);
    int64_t AddEvent(std::shared_ptr<IEvent> event);

    // The object behind a handle, or empty. A module handle also names the
    // module's own port and event source.
    std::shared_ptr<IModule> GetModule(int64_t handle) const;
    std::shared_ptr<IPort> GetPort(int64_t handle) const;
    std::shared_ptr<IEventSource> GetEventSource(int64_t handle) const;
    std::shared_ptr<IEvent> GetEvent(int64_t handle) const;

    // Forget a handle (kinds 0 to 3); false when it names nothing.
    bool Remove(int64_t handle);

    size_t Count() const;

    // Forget every handle and release the objects held only by the table.
    // The counter keeps its value.
    void Clear();

private:
    friend class platform::NeverDestroyed<HandleTable>;

    // One module as each kind of object that its handle names.
    struct ModuleEntry {
        std::shared_ptr<IModule> module;
        std::shared_ptr<IPort> port;
        std::shared_ptr<IEventSource> eventSource;
    };

    HandleTable() = default;

    int64_t AddModuleEntry(ModuleEntry entry);

    template <typename Entry>
    int64_t Add(std::map<int64_t, Entry> &map, Entry entry, HandleKind kind);

    // Moves the entry of `handle` out of the map into `released`; the caller
    // holds the lock and lets `released` go after it.
    template <typename Entry>
    static bool Take(std::map<int64_t, Entry> &map, int64_t handle, Entry &released);

    template <typename Entry>
    void ReleaseAll(std::map<int64_t, Entry> &map);

    // The entry of `handle`, or an empty one.
    template <typename Entry>
    static Entry Find(const std::map<int64_t, Entry> &map, int64_t handle);

    mutable std::mutex mutex_;
    uint64_t counter_ = 1;
    std::map<int64_t, ModuleEntry> modules_;
    std::map<int64_t, std::shared_ptr<IPort>> ports_;
    std::map<int64_t, std::shared_ptr<IEventSource>> eventSources_;
    std::map<int64_t, std::shared_ptr<IEvent>> events_;
};

// counter * 16 + kind; throws std::runtime_error "Internal error. Out of
// handles." when counter * 16 does not fit a signed 64-bit value.
int64_t ComposeHandle(uint64_t counter, int64_t kind);

int64_t HandleKindOf(int64_t handle);

// Buffer handles, the one encoding of the data streams and their buffers:
// index * 16 + 6. MakeBufferHandle throws std::runtime_error "Internal error.
// Out of handles." for a negative index or one whose handle does not fit.
int64_t MakeBufferHandle(int64_t index);
bool IsBufferHandle(int64_t handle);
// The buffer index of a buffer handle, -1 for any other handle.
int64_t BufferIndexFromHandle(int64_t handle);
