/*
 * Builds the devices reachable through one camera microcontroller. McmDevice owns an
 * McmDeviceImplementation, which connects in its constructor; each create method reads what it
 * needs through it (section entries, window descriptors) and hands a new BusDeviceImplementation
 * on the same bridge to a new device object. Each created device gets its own address windows and
 * copies of the transfer limits as they stood at creation, so later limit changes on the
 * microcontroller's connection do not reach it.
 */
#include "camera_mcu/mcm_device.h"

#include "camera_mcu/abrm_device.h"
#include "camera_mcu/mcm_device_implementation.h"
#include "camera_mcu/mcm_layout.h"
#include "camera_mcu/secondary_device.h"
#include "camera_mcu/trigger_device.h"
#include "camera_mcu/trigger_device_implementation.h"

namespace mcm {
namespace {

// Devices on the I2C bus and in window sections are read two bytes at a time.
constexpr int64_t SectionDeviceMaxReadLength = 2;

// A new device implementation over the microcontroller's bridge, with its
// maximum write length.
template <typename Implementation = BusDeviceImplementation>
std::unique_ptr<Implementation> makeImplementation(const McmDeviceImplementation &mcm, int64_t maxReadLength)
{
    // Only the read limit is chosen by the caller; the write limit is always the
    // microcontroller's.
    const auto &connection = mcm.connection();
    return std::make_unique<Implementation>(connection.bridge(), maxReadLength, connection.maxWriteLength());
}

// A new device implementation whose addresses are offsets within one section
// entry, with both limits of the microcontroller.
template <typename Implementation = BusDeviceImplementation>
std::unique_ptr<Implementation> makeEntryImplementation(const McmDeviceImplementation &mcm, const SectionEntry &entry)
{
    // The window maps device address 0 onto the bus address translateAddress gives for the entry's
    // start and spans entry.length bytes, so device addresses count from the entry's first byte.
    auto implementation = makeImplementation<Implementation>(mcm, mcm.connection().maxReadLength());
    AddressWindow window;
    window.busAddress = mcm.translateAddress(entry.start);
    window.deviceAddress = 0;
    window.size = entry.length;
    implementation->addWindow(window);
    return implementation;
}

// The number of window descriptors of an I2C device section, refused when
// the entry cannot hold them.
uint16_t readWindowCount(McmDeviceImplementation &mcm, const SectionEntry &entry)
{
    const uint16_t windowCount = mcm.readValue<uint16_t>(entryField(entry.start, SectionLayout::WindowCount));
    // A count whose i2cResetRegisterOffset lies beyond the entry's length throws here, before any
    // descriptor is read.
    if (i2cResetRegisterOffset(windowCount) > entry.length)
        throwWindowCountError(windowCount);
    return windowCount;
}

AddressWindow readWindowDescriptor(McmDeviceImplementation &mcm, uint16_t descriptor)
{
    AddressWindow window;
    // Each descriptor field is a 16-bit value at a fixed offset from the descriptor's start.
    window.busAddress = mcm.readValue<uint16_t>(entryField(descriptor, SectionLayout::DescriptorBusAddress));
    window.size = mcm.readValue<uint16_t>(entryField(descriptor, SectionLayout::DescriptorSize));
    window.deviceAddress = mcm.readValue<uint16_t>(entryField(descriptor, SectionLayout::DescriptorDeviceAddress));
    return window;
}

} // namespace

McmDevice::McmDevice(std::shared_ptr<IMcmBridge> bridge)
    : implementation_(std::make_unique<McmDeviceImplementation>(std::move(bridge)))
{
}

McmDevice::~McmDevice() = default;

std::string McmDevice::getFirmwareVersion() const
{
    return implementation_->firmwareVersion();
}

void McmDevice::reset()
{
    implementation_->reset();
}

std::unique_ptr<AbrmDevice> McmDevice::createAbrmDevice()
{
    auto implementation = makeImplementation(*implementation_, implementation_->connection().maxReadLength());
    AddressWindow identity;
    // A single window of 0x10000 bytes covers every 16-bit address; its bus and device addresses
    // keep the AddressWindow defaults.
    identity.size = 0x10000;
    implementation->addWindow(identity);
    return std::make_unique<AbrmDevice>(std::move(implementation));
}

std::unique_ptr<BusDevice> McmDevice::createBusDevice(uint16_t i2cAddress)
{
    auto &mcm = *implementation_;
    // findSection throws when no usable I2C device section carries this address.
    const SectionEntry entry = mcm.findSection(SectionLayout::TypeI2cDevice, i2cAddress);
    const uint16_t windowCount = readWindowCount(mcm, entry);
    // Reads through these windows go two bytes at a time, whatever the microcontroller allows.
    auto implementation = makeImplementation(mcm, SectionDeviceMaxReadLength);
    for (unsigned i = 0; i < windowCount; ++i) {
        // The offset of descriptor i is cast to 16 bits before entryField adds it to the entry's
        // start.
        const uint16_t descriptor =
            entryField(entry.start, static_cast<uint16_t>(SectionLayout::FirstWindowDescriptor +
                                                          SectionLayout::WindowDescriptorSize * i));
        implementation->addWindow(readWindowDescriptor(mcm, descriptor));
    }
    return std::make_unique<BusDevice>(std::move(implementation));
}

std::unique_ptr<BusDevice> McmDevice::createSectionBusDevice(int ordinal)
{
    auto &mcm = *implementation_;
    // A window section describes one window, its bus address and size; deviceAddress keeps its
    // default.
    const SectionEntry entry = mcm.findWindowSection(ordinal);
    AddressWindow window;
    window.busAddress = mcm.readValue<uint16_t>(entryField(entry.start, SectionLayout::WindowBusAddress));
    window.size = mcm.readValue<uint16_t>(entryField(entry.start, SectionLayout::WindowSize));
    auto implementation = makeImplementation(mcm, SectionDeviceMaxReadLength);
    implementation->addWindow(window);
    return std::make_unique<BusDevice>(std::move(implementation));
}

std::unique_ptr<SecondaryDevice> McmDevice::createSecondaryDevice(uint16_t i2cAddress)
{
    auto &mcm = *implementation_;
    const SectionEntry entry = mcm.findSection(SectionLayout::TypeI2cDevice, i2cAddress);
    // Unlike createBusDevice, the device sees the I2C section entry itself as its address space,
    // with both of the microcontroller's limits.
    auto entryDevice = std::make_unique<BusDevice>(makeEntryImplementation(mcm, entry));
    return std::make_unique<SecondaryDevice>(std::move(entryDevice));
}

std::unique_ptr<TriggerDevice> McmDevice::createTriggerDevice()
{
    auto &mcm = *implementation_;
    const SectionEntry entry = mcm.findSection(SectionLayout::TypeTrigger);
    // The first usable trigger section is taken; there is no address to match.
    return std::make_unique<TriggerDevice>(makeEntryImplementation<TriggerDeviceImplementation>(mcm, entry));
}

} // namespace mcm
