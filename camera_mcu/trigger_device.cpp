#include "camera_mcu/trigger_device.h"

#include "camera_mcu/mcm_layout.h"
#include "camera_mcu/trigger_device_implementation.h"

namespace mcm {

TriggerDeviceImplementation::~TriggerDeviceImplementation() = default;

TriggerDevice::TriggerDevice(std::unique_ptr<TriggerDeviceImplementation> implementation)
    : implementation_(std::move(implementation))
{
}

TriggerDevice::~TriggerDevice() = default;

uint16_t TriggerDevice::getRegister6()
{
    return implementation_->readValue<uint16_t>(TriggerLayout::Register6);
}

void TriggerDevice::setRegister6(uint16_t value)
{
    implementation_->writeValue(TriggerLayout::Register6, value);
}

uint32_t TriggerDevice::getRegister8()
{
    return implementation_->readValue<uint32_t>(TriggerLayout::Register8);
}

void TriggerDevice::setRegister8(uint32_t value)
{
    implementation_->writeValue(TriggerLayout::Register8, value);
}

uint32_t TriggerDevice::getRegister12()
{
    return implementation_->readValue<uint32_t>(TriggerLayout::Register12);
}

void TriggerDevice::setRegister12(uint32_t value)
{
    implementation_->writeValue(TriggerLayout::Register12, value);
}

uint32_t TriggerDevice::getRegister16()
{
    return implementation_->readValue<uint32_t>(TriggerLayout::Register16);
}

void TriggerDevice::setRegister16(uint32_t value)
{
    implementation_->writeValue(TriggerLayout::Register16, value);
}

bool TriggerDevice::getFlag20()
{
    return implementation_->readValue<uint16_t>(TriggerLayout::Flag20) == 1;
}

void TriggerDevice::setFlag20(bool value)
{
    implementation_->writeValue<uint16_t>(TriggerLayout::Flag20, value ? 1 : 0);
}

uint16_t TriggerDevice::getRegister22()
{
    return implementation_->readValue<uint16_t>(TriggerLayout::Register22);
}

void TriggerDevice::setRegister22(uint16_t value)
{
    implementation_->writeValue(TriggerLayout::Register22, value);
}

uint32_t TriggerDevice::getRegister24()
{
    return implementation_->readValue<uint32_t>(TriggerLayout::Register24);
}

void TriggerDevice::setRegister24(uint32_t value)
{
    implementation_->writeValue(TriggerLayout::Register24, value);
}

uint16_t TriggerDevice::getRegister28()
{
    return implementation_->readValue<uint16_t>(TriggerLayout::Register28);
}

} // namespace mcm
