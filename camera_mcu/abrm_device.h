#pragma once

#include <string>

#include "camera_mcu/bus_device.h"

namespace mcm {

// The camera's bootstrap register block, reached one to one on the bus.
class AbrmDevice : public BusDevice {
public:
    explicit AbrmDevice(std::unique_ptr<BusDeviceImplementation> implementation);
    ~AbrmDevice() override;

    std::string getVendorName();
    std::string getModelName();
    std::string getFamilyName();
    std::string getDeviceVersion();
    std::string getManufacturerInfo();
    std::string getSerialNumber();
    std::string getUserDefinedName();
    void setUserDefinedName(const std::string &name);

    // A text register of at most maximumLength bytes.
    std::string readString(uint16_t offset, int maximumLength = TextRegisterLength);

    static constexpr int TextRegisterLength = 64;
};

} // namespace mcm
