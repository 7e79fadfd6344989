#include "sim/camera/camera_microcontroller.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/camera/isp_model.h"

namespace sim {
namespace {

constexpr std::size_t AddressSpace = 0x10000;
constexpr std::size_t TextRegisterLength = 64;

// The bootstrap register block (GenCP layout).
namespace Bootstrap {
constexpr uint16_t GenCpVersion = 0x0000;
constexpr uint16_t VendorName = 0x0004;
constexpr uint16_t ModelName = 0x0044;
constexpr uint16_t FamilyName = 0x0084;
constexpr uint16_t DeviceVersion = 0x00C4;
constexpr uint16_t ManufacturerInfo = 0x0104;
constexpr uint16_t SerialNumber = 0x0144;
constexpr uint16_t UserDefinedName = 0x0184;
constexpr uint16_t MaxDeviceResponseTime = 0x01CC;
constexpr uint16_t McmBlockAddress = 0x01D8;
constexpr uint32_t GenCpVersionValue = 0x00010000;
constexpr uint32_t ResponseTimeMilliseconds = 1000;
} // namespace Bootstrap

// The MCM block, relative to its base.
namespace McmBlock {
constexpr uint16_t ProtocolMajor = 0;
constexpr uint16_t ProtocolMinor = 2;
constexpr uint16_t MaxWriteLength = 20;
constexpr uint16_t MaxReadLength = 24;
constexpr uint16_t Reset = 52;
constexpr uint16_t FirmwareVersion = 80;
constexpr std::size_t FirmwareVersionLength = 236;
constexpr uint16_t SectionTableSize = 316;
constexpr uint16_t SectionTableStart = 320;
} // namespace McmBlock

uint16_t at(uint16_t base, std::size_t offset)
{
    return static_cast<uint16_t>(base + offset);
}

} // namespace

std::vector<I2cWindow> defaultIspWindows()
{
    return {
        {0xD000, 0x07FF, 0x0000},
        {0x0800, 0xC7FF, 0x0800},
        {0xD800, 0x27FF, 0xD800},
    };
}

MicrocontrollerConfig defaultMicrocontrollerConfig(std::shared_ptr<I2cDevice> isp)
{
    MicrocontrollerConfig config;
    if (!isp)
        isp = std::make_shared<IspModel>();
    config.sections = {makeI2cDeviceSection(IspI2cAddress, defaultIspWindows()), makeTriggerSection()};
    config.i2cDevices = {{IspI2cAddress, std::move(isp), defaultIspWindows()}};
    return config;
}

CameraMicrocontroller::CameraMicrocontroller(MicrocontrollerConfig config)
    : config_(std::move(config)), memory_(AddressSpace, 0)
{
    for (const auto &attached : config_.i2cDevices)
        for (const auto &window : attached.windows)
            routes_.push_back(
                Route{window.busAddress, at(window.busAddress, window.size), window.deviceAddress, attached.device});
    writeBootstrapBlock();
    writeMcmBlock();
}

void CameraMicrocontroller::writeBootstrapBlock()
{
    const auto &texts = config_.texts;
    store(Bootstrap::GenCpVersion, Bootstrap::GenCpVersionValue, 4);
    storeText(Bootstrap::VendorName, texts.vendorName, TextRegisterLength);
    storeText(Bootstrap::ModelName, texts.modelName, TextRegisterLength);
    storeText(Bootstrap::FamilyName, texts.familyName, TextRegisterLength);
    storeText(Bootstrap::DeviceVersion, texts.deviceVersion, TextRegisterLength);
    storeText(Bootstrap::ManufacturerInfo, texts.manufacturerInfo, TextRegisterLength);
    storeText(Bootstrap::SerialNumber, texts.serialNumber, TextRegisterLength);
    storeText(Bootstrap::UserDefinedName, texts.userDefinedName, TextRegisterLength);
    store(Bootstrap::MaxDeviceResponseTime, Bootstrap::ResponseTimeMilliseconds, 4);
    store(Bootstrap::McmBlockAddress, config_.mcmBase, 8);
}

void CameraMicrocontroller::writeMcmBlock()
{
    const uint16_t base = mcmBlockAddress();
    store(at(base, McmBlock::ProtocolMajor), config_.protocolMajor, 2);
    store(at(base, McmBlock::ProtocolMinor), config_.protocolMinor, 2);
    store(at(base, McmBlock::MaxWriteLength), config_.maxWriteLength, 4);
    store(at(base, McmBlock::MaxReadLength), config_.maxReadLength, 4);
    storeText(at(base, McmBlock::FirmwareVersion), config_.firmwareVersion, McmBlock::FirmwareVersionLength);

    uint16_t entry = at(base, McmBlock::SectionTableStart);
    uint32_t tableSize = 0;
    for (const auto &section : config_.sections) {
        for (std::size_t i = 0; i < section.size(); ++i)
            memory_[at(entry, i)] = section[i];
        entry = at(entry, section.size());
        tableSize += static_cast<uint32_t>(section.size());
    }
    store(at(base, McmBlock::SectionTableSize), config_.sectionTableSize.value_or(tableSize), 4);
}

void CameraMicrocontroller::storeText(uint16_t address, const std::string &text, std::size_t capacity)
{
    for (std::size_t i = 0; i < capacity; ++i)
        memory_[at(address, i)] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

void CameraMicrocontroller::store(uint16_t address, uint64_t value, std::size_t width)
{
    for (std::size_t i = width; i-- > 0; value >>= 8)
        memory_[at(address, i)] = static_cast<uint8_t>(value);
}

uint64_t CameraMicrocontroller::load(uint16_t address, std::size_t width) const
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | memory_[at(address, i)];
    return value;
}

uint16_t CameraMicrocontroller::mcmBlockAddress() const
{
    return static_cast<uint16_t>(config_.mcmBase);
}

const CameraMicrocontroller::Route *CameraMicrocontroller::routeOf(uint16_t address) const
{
    for (const auto &route : routes_)
        if (address >= route.first && address <= route.last)
            return &route;
    return nullptr;
}

template <typename Memory, typename Device>
int CameraMicrocontroller::transfer(uint16_t address, std::size_t length, Memory memory, Device device)
{
    for (std::size_t done = 0; done < length;) {
        const uint16_t runStart = at(address, done);
        const Route *route = routeOf(runStart);
        std::size_t run = 1;
        while (done + run < length && routeOf(at(runStart, run)) == route && at(runStart, run) != 0)
            ++run;
        if (route) {
            const uint16_t deviceAddress = at(route->deviceAddress, runStart - route->first);
            if (!device(*route->device, deviceAddress, done, run))
                return EIO;
        } else {
            memory(runStart, done, run);
        }
        done += run;
    }
    return 0;
}

int CameraMicrocontroller::read(uint16_t address, uint8_t *data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transfer(
        address, length,
        [&](uint16_t bus, std::size_t offset, std::size_t run) {
            for (std::size_t i = 0; i < run; ++i)
                data[offset + i] = memory_[at(bus, i)];
        },
        [&](I2cDevice &device, uint16_t deviceAddress, std::size_t offset, std::size_t run) {
            return device.read(deviceAddress, data + offset, run);
        });
}

int CameraMicrocontroller::write(uint16_t address, const uint8_t *data, std::size_t length)
{
    std::function<void()> handler;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result = transfer(
            address, length,
            [&](uint16_t bus, std::size_t offset, std::size_t run) {
                for (std::size_t i = 0; i < run; ++i)
                    memory_[at(bus, i)] = data[offset + i];
            },
            [&](I2cDevice &device, uint16_t deviceAddress, std::size_t offset, std::size_t run) {
                return device.write(deviceAddress, data + offset, run);
            });
        if (result == 0 && takeResetRequest(address, length))
            handler = resetHandler_;
    }
    if (handler)
        handler();
    return result;
}

// The reset register resets the microcontroller once it holds 1; it reads
// 0 again afterwards.
bool CameraMicrocontroller::takeResetRequest(uint16_t address, std::size_t length)
{
    const uint16_t reset = at(mcmBlockAddress(), McmBlock::Reset);
    const std::size_t offset = static_cast<uint16_t>(reset - address);
    const bool touchesReset = offset < length || static_cast<uint16_t>(address - reset) < 4;
    if (!touchesReset || load(reset, 4) != 1)
        return false;
    store(reset, 0, 4);
    ++resetCount_;
    return true;
}

void CameraMicrocontroller::setResetHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    resetHandler_ = std::move(handler);
}

unsigned CameraMicrocontroller::resetCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return resetCount_;
}

std::vector<uint8_t> CameraMicrocontroller::memory(uint16_t address, std::size_t length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = memory_[at(address, i)];
    return bytes;
}

void CameraMicrocontroller::setMemory(uint16_t address, const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        memory_[at(address, i)] = bytes[i];
}

std::string CameraMicrocontroller::bootstrapText(uint16_t offset) const
{
    auto bytes = memory(offset, TextRegisterLength);
    auto end = std::find(bytes.begin(), bytes.end(), 0);
    return std::string(bytes.begin(), end);
}

std::shared_ptr<I2cDevice> CameraMicrocontroller::i2cDevice(uint16_t i2cAddress) const
{
    for (const auto &attached : config_.i2cDevices)
        if (attached.i2cAddress == i2cAddress)
            return attached.device;
    return nullptr;
}

} // namespace sim
