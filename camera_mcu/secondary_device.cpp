#include "camera_mcu/secondary_device.h"

#include <stdexcept>

#include "camera_mcu/bus_device.h"
#include "camera_mcu/mcm_layout.h"

namespace mcm {

SecondaryDevice::SecondaryDevice(std::unique_ptr<BusDevice> entry) : entry_(std::move(entry))
{
    uint16_t version = 0;
    entry_->read16(SectionLayout::Version, &version);
    const uint8_t major = version >> 8;
    const uint8_t minor = version & 0xFF;
    resetSupported_ = major != 0 && (minor & 0x0F) != 0;
}

SecondaryDevice::~SecondaryDevice() = default;

void SecondaryDevice::reset()
{
    if (!resetSupported_)
        throw std::logic_error("secondary device reset not supported by camera");
    uint16_t windowCount = 0;
    entry_->read16(SectionLayout::WindowCount, &windowCount);
    // A count beyond the entry lands outside the entry's window, which the
    // write refuses; one beyond the address space must not wrap into it.
    const uint32_t resetRegister = i2cResetRegisterOffset(windowCount);
    if (resetRegister > 0xFFFF)
        throwWindowCountError(windowCount);
    entry_->write16(static_cast<uint16_t>(resetRegister), 1);
}

} // namespace mcm
