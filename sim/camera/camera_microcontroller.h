#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/i2c_device.h"
#include "sim/camera/section_entries.h"

namespace sim {

// The texts of the bootstrap register block, 64 bytes each.
struct BootstrapTexts {
    std::string vendorName = "Veltra";
    std::string modelName = "kwM3800-25xne";
    std::string familyName = "XELO";
    std::string deviceVersion = "1.0";
    std::string manufacturerInfo = "simulated camera";
    std::string serialNumber = "SIM0000001";
    std::string userDefinedName;
};

// A device on the microcontroller's I2C bus and the bus windows that reach it.
struct AttachedI2cDevice {
    uint16_t i2cAddress = 0;
    std::shared_ptr<I2cDevice> device;
    std::vector<I2cWindow> windows;
};

// The ISP's address on the microcontroller's I2C bus.
constexpr uint16_t IspI2cAddress = 0x3C;

// The default windows of the ISP at I2C address 0x3C: its whole register
// space except 0xD000..0xD7FF, whose bus addresses hold the bootstrap and MCM
// blocks (ISP registers 0x0000..0x07FF are moved to bus 0xD000..0xD7FF).
std::vector<I2cWindow> defaultIspWindows();

struct MicrocontrollerConfig {
    BootstrapTexts texts;
    // Bus address of the MCM block, stored in the bootstrap register 0x1D8.
    uint64_t mcmBase = 0x0400;
    uint16_t protocolMajor = 2;
    uint16_t protocolMinor = 0;
    uint32_t maxReadLength = 64;
    uint32_t maxWriteLength = 128;
    // Up to 236 bytes; a longer text is cut and stored without terminator.
    std::string firmwareVersion = "p=xelo/s=r/v=2.3/h=sim";
    std::vector<SectionEntryBytes> sections;
    // The table size register; the sum of the entries' bytes when unset.
    std::optional<uint32_t> sectionTableSize;
    std::vector<AttachedI2cDevice> i2cDevices;
};

// The default microcontroller: the ISP (an IspModel unless given) at 0x3C and
// a trigger section.
MicrocontrollerConfig defaultMicrocontrollerConfig(std::shared_ptr<I2cDevice> isp = nullptr);

// The camera microcontroller behind the driver: a 16-bit bus address space
// holding the bootstrap register block, the MCM block with its section table
// and the windows of the devices on its I2C bus.
class CameraMicrocontroller {
public:
    explicit CameraMicrocontroller(MicrocontrollerConfig config);

    // 0, or an errno value when a device on the I2C bus does not answer.
    int read(uint16_t address, uint8_t *data, std::size_t length);
    int write(uint16_t address, const uint8_t *data, std::size_t length);

    // Called (outside the microcontroller's lock) when 1 is written to the
    // reset register.
    void setResetHandler(std::function<void()> handler);
    unsigned resetCount() const;

    // The bytes of the bus address space outside the I2C windows.
    std::vector<uint8_t> memory(uint16_t address, std::size_t length) const;
    void setMemory(uint16_t address, const std::vector<uint8_t> &bytes);
    // A NUL-terminated text of the bootstrap block at an offset, at most 64 bytes.
    std::string bootstrapText(uint16_t offset) const;

    uint16_t mcmBlockAddress() const;
    std::shared_ptr<I2cDevice> i2cDevice(uint16_t i2cAddress) const;

private:
    // Bus addresses first .. last reach a device from deviceAddress on.
    struct Route {
        uint16_t first;
        uint16_t last;
        uint16_t deviceAddress;
        std::shared_ptr<I2cDevice> device;
    };

    void writeBootstrapBlock();
    void writeMcmBlock();
    void storeText(uint16_t address, const std::string &text, std::size_t capacity);
    void store(uint16_t address, uint64_t value, std::size_t width);
    uint64_t load(uint16_t address, std::size_t width) const;
    const Route *routeOf(uint16_t address) const;
    // Moves the bytes of one transfer, run by run.
    template <typename Memory, typename Device>
    int transfer(uint16_t address, std::size_t length, Memory memory, Device device);
    bool takeResetRequest(uint16_t address, std::size_t length);

    MicrocontrollerConfig config_;
    std::vector<Route> routes_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> memory_;
    unsigned resetCount_ = 0;
    std::function<void()> resetHandler_;
};

} // namespace sim
