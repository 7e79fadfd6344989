#pragma once

#include <cstdint>

// Something a consumer can register GenTL events on.
class IEventSource {
public:
    virtual ~IEventSource() = default;

    virtual int32_t RegisterEvent(int32_t iEventID, void **phEvent) = 0;
    virtual int32_t UnregisterEvent(int32_t iEventID) = 0;
};
