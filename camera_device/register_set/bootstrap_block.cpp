#include "camera_device/register_set/bootstrap_block.h"

#include <string>

#include "camera_device/registers/register_status.h"

namespace {
constexpr uint64_t kLowHalf = 0xFFFFFFFFull;
} // namespace

uint16_t BootstrapBlock::ReadNumber(Feature feature, int64_t &value)
{
    switch (feature) {
    case Feature::GenCPVersion:
        value = proxy_.GetGenCPVersion();
        return 0;
    case Feature::MaximumDeviceResponseTime:
        value = proxy_.GetMaximumDeviceResponseTime();
        return 0;
    case Feature::DeviceConfiguration:
        value = static_cast<int64_t>(proxy_.GetDeviceConfiguration() & kLowHalf);
        return 0;
    case Feature::TimestampLatch:
        // The latch is a command; it reads 0 without a transfer.
        value = 0;
        return 0;
    default:
        return RegisterAccessStatus::NotImplemented;
    }
}

uint16_t BootstrapBlock::WriteNumber(Feature feature, int64_t value)
{
    const uint64_t written = static_cast<uint32_t>(value);
    switch (feature) {
    case Feature::DeviceConfiguration: {
        // The register is the low half of the 64-bit field; the high half
        // keeps what the camera holds.
        const uint64_t held = proxy_.GetDeviceConfiguration();
        proxy_.SetDeviceConfiguration((held & ~kLowHalf) | written);
        return 0;
    }
    case Feature::TimestampLatch:
        proxy_.LatchTimestamp(static_cast<uint32_t>(written));
        return 0;
    default:
        return RegisterAccessStatus::NotImplemented;
    }
}

uint16_t BootstrapBlock::ReadWide(Feature feature, uint64_t &value)
{
    switch (feature) {
    case Feature::DeviceCapability:
        value = proxy_.GetDeviceCapability();
        return 0;
    case Feature::SbrmAddress:
        value = proxy_.GetSbrmAddress();
        return 0;
    case Feature::Timestamp:
        value = proxy_.GetTimestamp();
        return 0;
    case Feature::TimestampIncrement:
        value = proxy_.GetTimestampIncrement();
        return 0;
    default:
        return RegisterAccessStatus::NotImplemented;
    }
}

uint16_t BootstrapBlock::ReadText(Feature feature, const char *&text)
{
    switch (feature) {
    case Feature::ManufacturerName:
        text = proxy_.GetManufacturerName();
        return 0;
    case Feature::ModelName:
        text = proxy_.GetModelName();
        return 0;
    case Feature::DeviceVersion:
        text = proxy_.GetDeviceVersion();
        return 0;
    case Feature::ManufacturerInfo:
        text = proxy_.GetManufacturerInfo();
        return 0;
    case Feature::SerialNumber:
        text = proxy_.GetSerialNumber();
        return 0;
    case Feature::UserDefinedName:
        text = proxy_.GetUserDefinedName();
        return 0;
    default:
        return RegisterAccessStatus::NotImplemented;
    }
}

uint16_t BootstrapBlock::WriteText(Feature feature, const char *text)
{
    if (feature != Feature::UserDefinedName)
        return RegisterAccessStatus::NotImplemented;
    proxy_.SetUserDefinedName(text != nullptr ? std::string(text) : std::string());
    return 0;
}
