#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "camera_mcu/abrm_device.h"
#include "camera_mcu/bus_device.h"
#include "camera_mcu/secondary_device.h"
#include "camera_mcu/trigger_device.h"

namespace mcm {

class IMcmBridge;
class McmDeviceImplementation;

// The microcontroller of one camera. Exists only connected; the devices it
// creates hold their own share of the bridge and outlive it.
class McmDevice {
public:
    // Connects to the microcontroller behind the bridge; throws when it cannot.
    explicit McmDevice(std::shared_ptr<IMcmBridge> bridge);
    virtual ~McmDevice();

    McmDevice(const McmDevice &) = delete;
    McmDevice &operator=(const McmDevice &) = delete;

    // The firmware version text read when connecting.
    std::string getFirmwareVersion() const;
    void reset();

    std::unique_ptr<AbrmDevice> createAbrmDevice();
    // The device at an address of the microcontroller's I2C bus.
    std::unique_ptr<BusDevice> createBusDevice(uint16_t i2cAddress);
    // The device of the ordinal-th window section (0 = first).
    std::unique_ptr<BusDevice> createSectionBusDevice(int ordinal);
    std::unique_ptr<SecondaryDevice> createSecondaryDevice(uint16_t i2cAddress);
    std::unique_ptr<TriggerDevice> createTriggerDevice();

private:
    std::unique_ptr<McmDeviceImplementation> implementation_;
};

} // namespace mcm
