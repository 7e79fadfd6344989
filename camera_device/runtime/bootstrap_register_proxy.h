#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "camera_mcu/abrm_device.h"

class RuntimeMCM;

// The camera microcontroller's bootstrap registers, each operation one
// transfer over the microcontroller's bus. Transfer failures throw.
class BootstrapRegisterProxy {
public:
    // Throws std::runtime_error for a null facade.
    explicit BootstrapRegisterProxy(RuntimeMCM *runtimeMCM);

    uint32_t GetGenCPVersion();
    // The texts stay valid until the next text operation of this proxy.
    const char *GetManufacturerName();
    const char *GetModelName();
    const char *GetDeviceVersion();
    const char *GetManufacturerInfo();
    // The part after the first ':', or the whole text when it has none.
    const char *GetSerialNumber();
    const char *GetUserDefinedName();
    // Writes the first 64 bytes of the name, padded with zeros.
    void SetUserDefinedName(const std::string &name);
    uint64_t GetDeviceCapability();
    uint32_t GetMaximumDeviceResponseTime();
    uint64_t GetSbrmAddress();
    uint64_t GetDeviceConfiguration();
    void SetDeviceConfiguration(uint64_t configuration);
    uint64_t GetTimestamp();
    void LatchTimestamp(uint32_t value);
    uint64_t GetTimestampIncrement();

private:
    static constexpr std::size_t TextLength = mcm::AbrmDevice::TextRegisterLength;

    const char *ReadText(uint16_t address);
    uint32_t Read32(uint16_t address);
    uint64_t Read64(uint16_t address);

    // The text register's bytes and a terminator that stays 0.
    std::array<char, TextLength + 1> text_{};
    std::unique_ptr<mcm::AbrmDevice> abrm_;
};
