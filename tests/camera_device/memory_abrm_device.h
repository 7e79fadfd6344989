#pragma once

#include <memory>

#include "camera_mcu/abrm_device.h"
#include "camera_mcu/bus_device_implementation.h"
#include "tests/camera_mcu/memory_bridge.h"

namespace camera_device_testing {

// A bootstrap-register device over a block of memory, reached through the
// microcontroller's bus device as on the camera.
inline std::unique_ptr<mcm::AbrmDevice> MakeMemoryAbrmDevice(const std::shared_ptr<mcm::test::MemoryBridge> &bridge)
{
    auto implementation = std::make_unique<mcm::BusDeviceImplementation>(bridge, 0, 0);
    mcm::AddressWindow identity;
    identity.size = 0x10000;
    implementation->addWindow(identity);
    return std::make_unique<mcm::AbrmDevice>(std::move(implementation));
}

} // namespace camera_device_testing
