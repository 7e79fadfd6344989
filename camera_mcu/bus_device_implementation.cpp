#include "camera_mcu/bus_device_implementation.h"

#include <algorithm>
#include <ios>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "camera_mcu/mcm_if/mcm_logger.h"

namespace mcm {
namespace {

[[noreturn]] void throwRangeError(const char *prefix, uint16_t address, const char *suffix)
{
    std::ostringstream text;
    text << prefix;
    formatHexAddress(text, address);
    text << suffix;
    throw std::range_error(text.str());
}

[[noreturn]] void throwRangeSpillError(uint16_t first, int64_t length)
{
    std::ostringstream text;
    text << "Device address ";
    formatHexAddress(text, first);
    text << " + " << length << " bytes outside mapped range.\n";
    throw std::range_error(text.str());
}

constexpr int64_t LastBusAddress = 0xFFFF;

} // namespace

std::ostream &formatHexAddress(std::ostream &stream, uint16_t address)
{
    std::ios_base::fmtflags flags = stream.flags();
    stream << "<" << std::dec << 3 << "> 0x" << std::hex << std::nouppercase << address;
    stream.flags(flags);
    return stream;
}

BusDeviceImplementation::BusDeviceImplementation(std::shared_ptr<IMcmBridge> bridge, int64_t maxReadLength,
                                                 int64_t maxWriteLength)
    : connection_(std::move(bridge), maxReadLength, maxWriteLength),
      addressLogger_(McmIF::createLogger("BusDevice::Adresses")), busLogger_(McmIF::createLogger("BusDevice::I2C"))
{
}

BusDeviceImplementation::~BusDeviceImplementation() = default;

void BusDeviceImplementation::addWindow(const AddressWindow &window)
{
    windows_.insert(window);
}

uint16_t BusDeviceImplementation::translateAddress(uint16_t deviceAddress, int64_t length) const
{
    AddressWindow key;
    key.deviceAddress = deviceAddress;
    auto after = windows_.upper_bound(key);
    if (after == windows_.begin())
        throwRangeError("Unmapped device address ", deviceAddress, " requested.");
    const AddressWindow &window = *std::prev(after);
    // The end of a window is inclusive.
    if (static_cast<int64_t>(window.deviceAddress + window.size) < static_cast<int64_t>(deviceAddress))
        throwRangeError("Device address ", deviceAddress, " outside mapped range.\n");
    // Only the first address is checked against the window: the microcontroller
    // lays registers out up to the inclusive end, so a register may start at
    // the last mapped address and its further bytes follow on the bus. A
    // transfer must still not run past the end of the bus and wrap onto its
    // first addresses.
    const int64_t busAddress = deviceAddress - window.deviceAddress + window.busAddress;
    if (busAddress + std::max<int64_t>(length, 1) - 1 > LastBusAddress)
        throwRangeSpillError(deviceAddress, length);
    return static_cast<uint16_t>(busAddress);
}

void BusDeviceImplementation::readBlock(uint16_t deviceAddress, void *data, int64_t length)
{
    connection_.read(translateAddress(deviceAddress, length), data, length);
}

void BusDeviceImplementation::writeBlock(uint16_t deviceAddress, const void *data, int64_t length)
{
    connection_.write(translateAddress(deviceAddress, length), data, length);
}

} // namespace mcm
