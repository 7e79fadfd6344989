#pragma once

#include "camera_mcu/bus_device_implementation.h"

namespace mcm {

// The address space of a trigger section: offsets within its entry.
class TriggerDeviceImplementation : public BusDeviceImplementation {
public:
    using BusDeviceImplementation::BusDeviceImplementation;
    ~TriggerDeviceImplementation() override;
};

} // namespace mcm
