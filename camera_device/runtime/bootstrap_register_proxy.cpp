#include "camera_device/runtime/bootstrap_register_proxy.h"

#include <cstring>
#include <stdexcept>

#include "camera_device/runtime/runtime_mcm.h"
#include "camera_mcu/abrm_layout.h"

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
    return Read32(mcm::AbrmLayout::GenCPVersion);
}

const char *BootstrapRegisterProxy::GetManufacturerName()
{
    return ReadText(mcm::AbrmLayout::VendorName);
}

const char *BootstrapRegisterProxy::GetModelName()
{
    return ReadText(mcm::AbrmLayout::ModelName);
}

const char *BootstrapRegisterProxy::GetDeviceVersion()
{
    return ReadText(mcm::AbrmLayout::DeviceVersion);
}

const char *BootstrapRegisterProxy::GetManufacturerInfo()
{
    return ReadText(mcm::AbrmLayout::ManufacturerInfo);
}

const char *BootstrapRegisterProxy::GetSerialNumber()
{
    const char *text = ReadText(mcm::AbrmLayout::SerialNumber);
    const char *colon = std::strchr(text, ':');
    return colon != nullptr ? colon + 1 : text;
}

const char *BootstrapRegisterProxy::GetUserDefinedName()
{
    return ReadText(mcm::AbrmLayout::UserDefinedName);
}

void BootstrapRegisterProxy::SetUserDefinedName(const std::string &name)
{
    abrm_->setUserDefinedName(name);
}

uint64_t BootstrapRegisterProxy::GetDeviceCapability()
{
    return Read64(mcm::AbrmLayout::DeviceCapability);
}

uint32_t BootstrapRegisterProxy::GetMaximumDeviceResponseTime()
{
    return Read32(mcm::AbrmLayout::MaximumDeviceResponseTime);
}

uint64_t BootstrapRegisterProxy::GetSbrmAddress()
{
    return Read64(mcm::AbrmLayout::SbrmAddress);
}

uint64_t BootstrapRegisterProxy::GetDeviceConfiguration()
{
    return Read64(mcm::AbrmLayout::DeviceConfiguration);
}

void BootstrapRegisterProxy::SetDeviceConfiguration(uint64_t configuration)
{
    abrm_->write64(mcm::AbrmLayout::DeviceConfiguration, configuration);
}

uint64_t BootstrapRegisterProxy::GetTimestamp()
{
    return Read64(mcm::AbrmLayout::Timestamp);
}

void BootstrapRegisterProxy::LatchTimestamp(uint32_t value)
{
    abrm_->write32(mcm::AbrmLayout::TimestampLatch, value);
}

uint64_t BootstrapRegisterProxy::GetTimestampIncrement()
{
    return Read64(mcm::AbrmLayout::TimestampIncrement);
}
