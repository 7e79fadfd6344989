#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "camera_mcu/bus_device_implementation.h"

namespace mcm {

// Where one entry of the section table lies in the MCM block.
struct SectionEntry {
    uint16_t start = 0;
    uint16_t length = 0;
};

// The connection to the microcontroller's own register block, reached
// through the one window found in the bootstrap registers.
class McmDeviceImplementation : public BusDeviceImplementation {
public:
    // Connects: maps the MCM block, checks its protocol version, reads the
    // transfer limits and the firmware version text.
    explicit McmDeviceImplementation(std::shared_ptr<IMcmBridge> bridge);
    ~McmDeviceImplementation() override;

    const std::string &firmwareVersion() const { return firmwareVersion_; }
    void reset();

    // The first usable entry of a type; for I2C device sections the one
    // describing the given I2C address. Throws std::runtime_error.
    SectionEntry findSection(uint16_t type, uint16_t i2cAddress = 0);
    // The ordinal-th usable window section (0 = first).
    SectionEntry findWindowSection(int ordinal);

private:
    void mapRegisterWindow();
    void checkProtocolVersion();
    void readTransferLimits();
    void readFirmwareVersion();

    // Walks the section table; returns the first usable entry of the type
    // that accept() takes, or throws.
    SectionEntry walkSections(uint16_t type, const std::function<bool(uint16_t start)> &accept);
    bool isUsableSection(uint16_t start);
    void warn(const std::string &text);

    std::string firmwareVersion_;
    std::shared_ptr<McmIF::Logger> logger_;
};

} // namespace mcm
