#pragma once

#include <cstdint>
#include <memory>

namespace mcm {

class TriggerDeviceImplementation;

// Typed access to the registers of the microcontroller's trigger section.
class TriggerDevice {
public:
    explicit TriggerDevice(std::unique_ptr<TriggerDeviceImplementation> implementation);
    ~TriggerDevice();

    TriggerDevice(const TriggerDevice &) = delete;
    TriggerDevice &operator=(const TriggerDevice &) = delete;

    uint16_t getRegister6();
    void setRegister6(uint16_t value);
    uint32_t getRegister8();
    void setRegister8(uint32_t value);
    uint32_t getRegister12();
    void setRegister12(uint32_t value);
    uint32_t getRegister16();
    void setRegister16(uint32_t value);
    // True only when the register holds 1.
    bool getFlag20();
    void setFlag20(bool value);
    uint16_t getRegister22();
    void setRegister22(uint16_t value);
    uint32_t getRegister24();
    void setRegister24(uint32_t value);
    uint16_t getRegister28();

private:
    std::unique_ptr<TriggerDeviceImplementation> implementation_;
};

} // namespace mcm
