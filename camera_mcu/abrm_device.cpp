/*
 * Reads and writes the text registers of the camera's bootstrap block over the bus device it
 * derives from. Each getter reads one register at its bootstrap-layout address with the default
 * length of 64 bytes. The setter always writes one fixed 64-byte block.
 */
#include "camera_mcu/abrm_device.h"

#include <algorithm>
#include <array>

#include "camera_mcu/abrm_layout.h"
#include "camera_mcu/bus_device_implementation.h"
#include "camera_mcu/register_string.h"

namespace mcm {

AbrmDevice::AbrmDevice(std::unique_ptr<BusDeviceImplementation> implementation) : BusDevice(std::move(implementation))
{
}

AbrmDevice::~AbrmDevice() = default;

std::string AbrmDevice::readString(uint16_t offset, int maximumLength)
{
    // Each piece goes through readBlock, so its address is translated and checked against the
    // address windows like any other transfer.
    auto readPiece = [this](uint16_t address, void *data, int64_t length) { readBlock(address, data, length); };
    return readTextInPieces(readPiece, offset, maximumLength);
}

std::string AbrmDevice::getVendorName()
{
    return readString(AbrmLayout::VendorName);
}
std::string AbrmDevice::getModelName()
{
    return readString(AbrmLayout::ModelName);
}
std::string AbrmDevice::getFamilyName()
{
    return readString(AbrmLayout::FamilyName);
}
std::string AbrmDevice::getDeviceVersion()
{
    return readString(AbrmLayout::DeviceVersion);
}
std::string AbrmDevice::getManufacturerInfo()
{
    return readString(AbrmLayout::ManufacturerInfo);
}
std::string AbrmDevice::getSerialNumber()
{
    return readString(AbrmLayout::SerialNumber);
}
std::string AbrmDevice::getUserDefinedName()
{
    return readString(AbrmLayout::UserDefinedName);
}

void AbrmDevice::setUserDefinedName(const std::string &name)
{
    // A name of 64 characters or more fills the register without a terminator.
    std::array<char, TextRegisterLength> bytes{};
    // The zero-filled array pads a shorter name with zeros. Only the first 64 characters of a
    // longer name are copied, and all 64 bytes are always written.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), bytes.size()), bytes.begin());
    writeBlock(AbrmLayout::UserDefinedName, bytes.data(), bytes.size());
}

} // namespace mcm
