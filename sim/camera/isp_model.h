#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/camera/i2c_device.h"
#include "sim/camera/isp_boot_loader.h"
#include "sim/camera/isp_dma_engine.h"
#include "sim/camera/isp_trigger_unit.h"
#include "sim/frame_pattern.h"

namespace sim {

// One access to the ISP as it arrived on the I2C bus.
struct IspAccess {
    enum class Operation { Read, Write };
    Operation operation;
    std::uint16_t address;
    unsigned width;       // bits: the register's width, or 8 x the bytes of a window transfer
    std::uint32_t value;  // the register value read or written; 0 for a window transfer
    bool refused = false; // not acknowledged: the transfer failed

    bool operator==(const IspAccess &other) const;
};
std::ostream &operator<<(std::ostream &stream, const IspAccess &access);

// The camera's ISP on the microcontroller's I2C bus (address 0x3C), as the
// camera module relies on it:
// - a register file of the registers in its own map (findIspRegister), each
//   with its width, big-endian on the bus; an access that does not cover
//   exactly one register, or writes a status register, is refused and noted
//   in errors().
//   The microcontroller reads two bytes at a time, so a 32-bit register is
//   read as its two halves in a row; a high half that no low half follows is
//   a 16-bit read of a 32-bit register and is noted likewise;
// - identity (CHIP_VERSION_REG 0x0265, MANUFACTURER_ID 0x0006), starting cold
//   (FW_ID 0, BOOTDATA_STAGE 0) with the boot loader of IspBootLoader; when
//   the stage 0xFFFF is echoed, BOOTDATA_CHECKSUM reads the checksum of the
//   bytes received (ispBootChecksum) and FW_ID is non-zero;
// - the stall control of SYS_START (STALL_MODE stored; writing bit 8 asks for
//   a stall change, bit 8 reads 1 until it is done and bit 9 is the stalled
//   state), the ATOMIC bracket (bit 0 reads 1 while a bracket is open and
//   while its recorded data is written), and the DMA engine to the image
//   sensor (DMA_CTRL MODE non-zero while a transfer runs); each action takes
//   the action duration on the model's clock;
// - the advanced window 0xE000..0xEFFF of 32-bit registers at ADVANCED_BASE
//   (the GPIO block at 0x002A0000, its first register the GPIO outputs);
// - the trigger unit of IspTriggerUnit (TRIGGER_CTRL, the delay REG_1188,
//   the software-trigger GPIO number REG_AD08), which decides with the stall
//   state whether a frame goes out;
// - the image source of SENSOR_SELECT (the sensor, SENSOR field 1, at
//   power-on) and its test-pattern generator (scene());
// - status registers a test may set (sensor size 4208 x 3120 by default).
// It keeps a journal of every access and offers fault switches.
class IspModel final : public I2cDevice {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::uint16_t ChipVersion = 0x0265;
    static constexpr std::uint16_t ManufacturerId = 0x0006;
    static constexpr std::uint16_t RunningFirmwareId = 0x0125;

    explicit IspModel(Clock clock = &std::chrono::steady_clock::now);

    bool read(std::uint16_t address, std::uint8_t *data, std::size_t length) override;
    bool write(std::uint16_t address, const std::uint8_t *data, std::size_t length) override;

    // Sets a register's stored value without a bus access: status registers
    // and the identity included. The boot stage and the busy and state bits
    // of SYS_START, ATOMIC and DMA_CTRL stay the model's own.
    void setRegister(std::uint16_t address, std::uint32_t value);
    // A register as the bus reads it (busy and state bits included), without
    // counting as a read of the boot stage.
    std::uint32_t registerValue(std::uint16_t address);

    // Warm state: as if `image` had been uploaded and the firmware booted.
    void bootWith(std::vector<std::uint8_t> image);
    bool firmwareRunning() const;
    // The image as the boot loader rebuilt it, in arrival order.
    std::vector<std::uint8_t> receivedImage() const;
    // See IspBootLoader::setEchoDelay.
    void setStageEchoDelay(unsigned reads);

    bool isStalled();
    // Asked by the capture node for each frame: true when the ISP sends it
    // now (not stalled, and free running or a trigger due, which the frame
    // uses up).
    bool releaseFrame();
    // What the frames show: the sensor's picture while SENSOR_SELECT picks
    // a sensor (its SENSOR field, bits 1:0, not 0), else the test-pattern
    // generator's image of TP_MODE (bits 11:8): mode 1 a solid colour of the
    // TP_R, TP_GR, TP_GB and TP_B colour registers, each other mode an image
    // of its own.
    Scene scene() const;
    // The board's trigger line 0 (ISP GPIO 8) goes to `high`; a periodic
    // signal on it stops.
    void setTriggerLine(bool high);
    // A periodic signal of this period on trigger line 0 from now on (see
    // IspTriggerUnit::setPeriodicSignal); 0 stops it.
    void setPeriodicSignal(std::chrono::nanoseconds period);
    // How long a stall change, the recorded data of a bracket and a DMA
    // transfer take (0 by default: done by the next access).
    void setActionDuration(std::chrono::nanoseconds duration);
    std::uint16_t sensorRegister(std::uint16_t address) const;
    void setSensorRegister(std::uint16_t address, std::uint16_t value);
    std::uint32_t advancedRegister(std::uint32_t address) const;

    // Fault switches.
    enum class BusyBit { StallAction, RecordedData, DmaTransfer };
    // A stuck bit reads busy for good, and its action never ends.
    void setBusyStuck(BusyBit bit, bool stuck);
    // The nth access from now (1 = the next one) is not acknowledged.
    void failAccess(std::size_t nth);
    // The image byte at this offset arrives damaged.
    void corruptUploadAt(std::size_t offset);

    // Both count a high half still waiting for its low half as a 16-bit
    // read: ask them once the bus is quiet.
    std::vector<IspAccess> journal();
    void clearJournal();
    // What the ISP refused, in order.
    std::vector<std::string> errors();

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    // An action the ISP carries out in the background while a bit reads busy.
    struct BusyAction {
        std::optional<TimePoint> endsAt;
        bool stuck = false;
        bool busy() const { return stuck || endsAt.has_value(); }
        bool endsBy(TimePoint now) const { return !stuck && endsAt && now >= *endsAt; }
    };

    // What answers at an address: a register of the map, or a register of
    // the advanced window.
    struct Location {
        std::string name;
        unsigned width; // bits
        bool writable;
    };
    // The high half of a 32-bit read, waiting for its low half.
    struct HalfRead {
        std::uint16_t address;
        std::uint32_t value;
    };

    bool readUnlocked(std::uint16_t address, std::uint8_t *data, std::size_t length);
    bool writeUnlocked(std::uint16_t address, const std::uint8_t *data, std::size_t length);
    void abandonHighHalf();
    std::optional<Location> locate(std::uint16_t address) const;
    // Empty, or why an access of `length` bytes does not fit the location.
    std::optional<std::string> checkWidth(const std::optional<Location> &location, std::uint16_t address,
                                          std::size_t length) const;
    std::uint32_t readLocation(std::uint16_t address);
    // Empty, or why the write is refused.
    std::optional<std::string> writeLocation(const Location &location, std::uint16_t address, std::uint32_t value);
    // A register as the bus would read it, without the side effects of a read.
    std::uint32_t currentValue(std::uint16_t address) const;
    std::uint32_t storedValue(std::uint16_t address) const;
    std::uint32_t advancedAddress(std::uint16_t address) const;
    std::uint32_t advancedValue(std::uint32_t address) const;
    void writeStallControl(std::uint32_t value);
    void writeTriggerControl(std::uint32_t value);
    void writeAdvanced(std::uint32_t address, std::uint32_t value);
    IspTriggerUnit::Conditions triggerConditions() const;
    void writeAtomic(std::uint32_t value);
    std::optional<std::string> startDma(std::uint32_t control);
    // Ends the background actions whose time has come.
    void advance();
    void finishDma();
    void startFirmware();

    bool takeInjectedFailure();
    void note(IspAccess::Operation operation, std::uint16_t address, std::size_t length, std::uint32_t value);
    bool refuse(IspAccess::Operation operation, std::uint16_t address, std::size_t length, std::uint32_t value,
                std::string reason);
    BusyAction &action(BusyBit bit);

    const Clock clock_;
    mutable std::mutex mutex_;
    std::unordered_map<std::uint16_t, std::uint32_t> registers_;
    std::unordered_map<std::uint32_t, std::uint32_t> advanced_;
    IspBootLoader bootLoader_;
    IspDmaEngine dma_;
    IspTriggerUnit trigger_;
    std::chrono::nanoseconds actionDuration_{0};
    bool stalled_ = false;
    bool bracketOpen_ = false;
    BusyAction stallAction_;
    BusyAction recordedData_;
    BusyAction dmaTransfer_;
    std::optional<DmaRequest> dmaRequest_;
    std::optional<HalfRead> highHalf_;
    std::size_t accessesUntilFailure_ = 0;
    std::vector<IspAccess> journal_;
    std::vector<std::string> errors_;
};

} // namespace sim
