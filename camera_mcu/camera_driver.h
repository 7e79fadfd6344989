#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace mcm {

struct InterfaceVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
};

std::ostream &operator<<(std::ostream &stream, const InterfaceVersion &version);

struct DeviceInformation {
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    std::string vendorName;
    std::string modelName;
    std::string familyName;
    std::string deviceVersion;
    std::string manufacturerInfo;
    std::string serialNumber;
    std::string userDefinedName;
};

struct CsiConfiguration {
    uint64_t laneDataRate = 0; // bits per second of one lane
    uint32_t laneCount = 0;
    uint32_t laneAssignment[4] = {};
    uint32_t reserved = 0;
};

// The driver speaks an interface version this system does not understand.
class VersionMismatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One opened node of the camera kernel driver, speaking whichever access
// method the node answers. Move-only.
class CameraDriver {
public:
    // Opens the node and checks the driver's interface version. Throws
    // std::system_error or VersionMismatchError.
    explicit CameraDriver(std::string devicePath);
    ~CameraDriver();
    CameraDriver(CameraDriver &&) noexcept;
    CameraDriver &operator=(CameraDriver &&) noexcept;

    InterfaceVersion getInterfaceVersion() const;
    // Throws std::system_error when the driver cannot deliver it.
    DeviceInformation getDeviceInformation() const;
    CsiConfiguration getCsiConfiguration() const;

    // One driver transfer of at most 256 bytes at a bus address.
    void readRegister(uint16_t address, void *buffer, long length);
    void writeRegister(uint16_t address, const void *buffer, long length);

private:
    class Implementation;
    std::unique_ptr<Implementation> implementation_;
};

} // namespace mcm
