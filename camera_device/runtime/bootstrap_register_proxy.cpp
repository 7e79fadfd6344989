#include "camera_device/runtime/bootstrap_register_proxy.h"

#include <cstring>
#include <stdexcept>

#include "camera_device/runtime/runtime_mcm.h"

namespace {

// Addresses of the bootstrap registers.
constexpr uint16_t GenCPVersionAddress = 0x000;
constexpr uint16_t ManufacturerNameAddress = 0x004;
constexpr uint16_t ModelNameAddress = 0x044;
constexpr uint16_t DeviceVersionAddress = 0x0C4;
constexpr uint16_t ManufacturerInfoAddress = 0x104;
constexpr uint16_t SerialNumberAddress = 0x144;
constexpr uint16_t UserDefinedNameAddress = 0x184;
constexpr uint16_t DeviceCapabilityAddress = 0x1C4;
constexpr uint16_t MaximumDeviceResponseTimeAddress = 0x1CC;
constexpr uint16_t SbrmAddressAddress = 0x1D8;
constexpr uint16_t DeviceConfigurationAddress = 0x1E0;
constexpr uint16_t TimestampAddress = 0x1F0;
constexpr uint16_t TimestampLatchAddress = 0x1F8;
constexpr uint16_t TimestampIncrementAddress = 0x1FC;

} // namespace

BootstrapRegisterProxy::BootstrapRegisterProxy(RuntimeMCM *runtimeMCM)
{
    if (runtimeMCM == nullptr)
        throw std::runtime_error("runtimeMCM is nullptr");
    ICameraModule *module = runtimeMCM->GetCameraModule();
    if (module == nullptr)
        throw std::runtime_error("The camera is not open");
    abrm_ = module->CreateAbrmDevice();
    if (!abrm_)
        throw std::runtime_error("The camera module made no bootstrap register device");
}

const char *BootstrapRegisterProxy::ReadText(uint16_t address)
{
    abrm_->readBlock(address, text_.data(), TextLength);
    return text_.data();
}

uint32_t BootstrapRegisterProxy::Read32(uint16_t address)
{
    uint32_t value = 0;
    abrm_->read32(address, &value);
    return value;
}

uint64_t BootstrapRegisterProxy::Read64(uint16_t address)
{
    uint64_t value = 0;
    abrm_->read64(address, &value);
    return value;
}

uint32_t BootstrapRegisterProxy::GetGenCPVersion()
{
    return Read32(GenCPVersionAddress);
}

const char *BootstrapRegisterProxy::GetManufacturerName()
{
    return ReadText(ManufacturerNameAddress);
}

const char *BootstrapRegisterProxy::GetModelName()
{
    return ReadText(ModelNameAddress);
}

const char *BootstrapRegisterProxy::GetDeviceVersion()
{
    return ReadText(DeviceVersionAddress);
}

const char *BootstrapRegisterProxy::GetManufacturerInfo()
{
    return ReadText(ManufacturerInfoAddress);
}

const char *BootstrapRegisterProxy::GetSerialNumber()
{
    const char *text = ReadText(SerialNumberAddress);
    const char *colon = std::strchr(text, ':');
    return colon != nullptr ? colon + 1 : text;
}

const char *BootstrapRegisterProxy::GetUserDefinedName()
{
    return ReadText(UserDefinedNameAddress);
}

void BootstrapRegisterProxy::SetUserDefinedName(const std::string &name)
{
    abrm_->setUserDefinedName(name);
}

uint64_t BootstrapRegisterProxy::GetDeviceCapability()
{
    return Read64(DeviceCapabilityAddress);
}

uint32_t BootstrapRegisterProxy::GetMaximumDeviceResponseTime()
{
    return Read32(MaximumDeviceResponseTimeAddress);
}

uint64_t BootstrapRegisterProxy::GetSbrmAddress()
{
    return Read64(SbrmAddressAddress);
}

uint64_t BootstrapRegisterProxy::GetDeviceConfiguration()
{
    return Read64(DeviceConfigurationAddress);
}

void BootstrapRegisterProxy::SetDeviceConfiguration(uint64_t configuration)
{
    abrm_->write64(DeviceConfigurationAddress, configuration);
}

uint64_t BootstrapRegisterProxy::GetTimestamp()
{
    return Read64(TimestampAddress);
}

void BootstrapRegisterProxy::LatchTimestamp(uint32_t value)
{
    abrm_->write32(TimestampLatchAddress, value);
}

uint64_t BootstrapRegisterProxy::GetTimestampIncrement()
{
    return Read64(TimestampIncrementAddress);
}
