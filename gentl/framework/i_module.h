#pragma once

#include "gentl/framework/i_event_source.h"
#include "gentl/framework/i_port.h"

// A GenTL module: its own port, its own event source, its place in the module
// tree and its life cycle. Handles are the opaque GenTL handle values.
class IModule : public IPort, public IEventSource {
public:
    ~IModule() override = default;

    virtual void *GetParent() = 0;
    virtual void *GetHandle() = 0;
    virtual void SetHandle(void *hModule) = 0;
    virtual int32_t Open() = 0;
    virtual int32_t Close() = 0;
};
