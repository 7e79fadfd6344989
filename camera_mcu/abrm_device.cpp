#include "camera_mcu/abrm_device.h"

#include <algorithm>
#include <array>

#include "camera_mcu/bus_device_implementation.h"
#include "camera_mcu/register_string.h"

namespace mcm {
namespace {

// Offsets of the text registers of the bootstrap register block.
constexpr uint16_t VendorNameOffset = 4;
constexpr uint16_t ModelNameOffset = 68;
constexpr uint16_t FamilyNameOffset = 132;
constexpr uint16_t DeviceVersionOffset = 196;
constexpr uint16_t ManufacturerInfoOffset = 260;
constexpr uint16_t SerialNumberOffset = 324;
constexpr uint16_t UserDefinedNameOffset = 388;

} // namespace

AbrmDevice::AbrmDevice(std::unique_ptr<BusDeviceImplementation> implementation) : BusDevice(std::move(implementation))
{
}

AbrmDevice::~AbrmDevice() = default;

std::string AbrmDevice::readString(uint16_t offset, int maximumLength)
{
    auto readPiece = [this](uint16_t address, void *data, int64_t length) { readBlock(address, data, length); };
    return readTextInPieces(readPiece, offset, maximumLength);
}

std::string AbrmDevice::getVendorName()
{
    return readString(VendorNameOffset);
}
std::string AbrmDevice::getModelName()
{
    return readString(ModelNameOffset);
}
std::string AbrmDevice::getFamilyName()
{
    return readString(FamilyNameOffset);
}
std::string AbrmDevice::getDeviceVersion()
{
    return readString(DeviceVersionOffset);
}
std::string AbrmDevice::getManufacturerInfo()
{
    return readString(ManufacturerInfoOffset);
}
std::string AbrmDevice::getSerialNumber()
{
    return readString(SerialNumberOffset);
}
std::string AbrmDevice::getUserDefinedName()
{
    return readString(UserDefinedNameOffset);
}

void AbrmDevice::setUserDefinedName(const std::string &name)
{
    // A name of 64 characters or more fills the register without a terminator.
    std::array<char, TextRegisterLength> bytes{};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), bytes.size()), bytes.begin());
    writeBlock(UserDefinedNameOffset, bytes.data(), bytes.size());
}

} // namespace mcm
