#include "sim/camera/isp_model.h"

#include <cstdio>

#include "sim/camera/isp_boot_checksum.h"
#include "sim/camera/isp_register_map.h"

namespace sim {
namespace {

// The ISP registers whose behaviour the model knows.
namespace Reg {
constexpr std::uint16_t ChipVersion = 0x0000;
constexpr std::uint16_t ManufacturerId = 0x0004;
constexpr std::uint16_t FirmwareId = 0x0042;
constexpr std::uint16_t SensorWidthPhysical = 0x00C0;
constexpr std::uint16_t SensorHeightPhysical = 0x00C2;
constexpr std::uint16_t SensorWidth = 0x00C4;
constexpr std::uint16_t SensorHeight = 0x00C6;
constexpr std::uint16_t Atomic = 0x1184;
constexpr std::uint16_t TriggerControl = 0x1186;
constexpr std::uint16_t TriggerDelay = 0x1188;
constexpr std::uint16_t AdaptiveToneMapping = 0x52CA;
constexpr std::uint16_t BootdataStage = 0x6002;
constexpr std::uint16_t SystemStart = 0x601A;
constexpr std::uint16_t SensorSelect = 0x600C;
constexpr std::uint16_t TestPatternRed = 0x6042;
constexpr std::uint16_t TestPatternGreenRed = 0x6044;
constexpr std::uint16_t TestPatternBlue = 0x6046;
constexpr std::uint16_t TestPatternGreenBlue = 0x6048;
constexpr std::uint16_t PrimarySensorInterface = 0x604A;
constexpr std::uint16_t DmaSource = 0x60A0;
constexpr std::uint16_t DmaDestination = 0x60A4;
constexpr std::uint16_t DmaSize = 0x60A8;
constexpr std::uint16_t DmaControl = 0x60AC;
constexpr std::uint16_t BootdataChecksum = 0x6134;
constexpr std::uint16_t SoftwareTriggerGpio = 0xAD08;
constexpr std::uint16_t AdvancedBase = 0xF038;
} // namespace Reg

namespace SystemStartBits {
constexpr std::uint32_t StallChange = 1u << 8; // write: change the stall state; read: busy
constexpr std::uint32_t Stalled = 1u << 9;
} // namespace SystemStartBits

namespace AtomicBits {
constexpr std::uint32_t Busy = 1u << 0; // write: open a bracket; read: busy
constexpr std::uint32_t Apply = 1u << 1;
} // namespace AtomicBits

namespace SensorSelectBits {
constexpr std::uint32_t Sensor = 0x0003; // 0: the test-pattern generator
constexpr std::uint32_t PrimarySensor = 0x0001;
constexpr unsigned TestPatternModeShift = 8;
constexpr std::uint32_t TestPatternModeMask = 0x000F;
constexpr unsigned SolidColourMode = 1;
} // namespace SensorSelectBits

constexpr std::uint32_t DmaModeMask = 0x0007;
constexpr std::uint32_t TriggerModeMask = 0x0003;

// The sensor of the supported camera and its interface word: 16-bit
// registers (bit 9), bus ID 0x10 in bits 7:1.
constexpr std::uint16_t SensorWidthPixels = 4208;
constexpr std::uint16_t SensorHeightPixels = 3120;
constexpr std::uint16_t SensorInterfaceWord = 0x0220;
// What the firmware sets up when it starts.
constexpr std::uint16_t AdaptiveToneMappingAuto = 0x043F;

constexpr std::uint16_t AdvancedWindowStart = 0xE000;
constexpr std::uint32_t AdvancedWindowEnd = 0xF000;
// In the advanced address space: the GPIO block's output levels, bit n
// driving GPIO n.
constexpr std::uint32_t GpioOutputs = 0x002A0000;

bool inAdvancedWindow(std::uint16_t address)
{
    return address >= AdvancedWindowStart && address < AdvancedWindowEnd;
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04x", value);
    return text;
}

std::uint32_t fromBigEndian(const std::uint8_t *data, std::size_t length)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length && i < 4; ++i)
        value = (value << 8) | data[i];
    return value;
}

void toBigEndian(std::uint32_t value, std::uint8_t *data, std::size_t length)
{
    for (std::size_t i = length; i-- > 0; value >>= 8)
        data[i] = static_cast<std::uint8_t>(value);
}

} // namespace

bool IspAccess::operator==(const IspAccess &other) const
{
    return operation == other.operation && address == other.address && width == other.width && value == other.value &&
           refused == other.refused;
}

std::ostream &operator<<(std::ostream &stream, const IspAccess &access)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%c %s/%u = 0x%x%s", access.operation == IspAccess::Operation::Read ? 'R' : 'W',
                  hex(access.address).c_str(), access.width, access.value, access.refused ? " refused" : "");
    return stream << text;
}

IspModel::IspModel(Clock clock) : clock_(std::move(clock))
{
    registers_[Reg::ChipVersion] = ChipVersion;
    registers_[Reg::ManufacturerId] = ManufacturerId;
    registers_[Reg::SensorWidthPhysical] = SensorWidthPixels;
    registers_[Reg::SensorHeightPhysical] = SensorHeightPixels;
    registers_[Reg::SensorWidth] = SensorWidthPixels;
    registers_[Reg::SensorHeight] = SensorHeightPixels;
    registers_[Reg::PrimarySensorInterface] = SensorInterfaceWord;
    registers_[Reg::SensorSelect] = SensorSelectBits::PrimarySensor;
}

bool IspModel::read(std::uint16_t address, std::uint8_t *data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    advance();
    if (takeInjectedFailure()) {
        highHalf_.reset(); // the failed read ends a 32-bit read as well
        return refuse(IspAccess::Operation::Read, address, length, 0, "injected bus failure at " + hex(address));
    }
    return readUnlocked(address, data, length);
}

bool IspModel::write(std::uint16_t address, const std::uint8_t *data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    advance();
    abandonHighHalf();
    if (takeInjectedFailure())
        return refuse(IspAccess::Operation::Write, address, length, fromBigEndian(data, length),
                      "injected bus failure at " + hex(address));
    return writeUnlocked(address, data, length);
}

// The microcontroller reads I2C devices two bytes at a time: a 32-bit
// register arrives as its high half, then its low half. The ISP latches the
// whole register on the high half; the pair is one 32-bit read.
bool IspModel::readUnlocked(std::uint16_t address, std::uint8_t *data, std::size_t length)
{
    if (highHalf_ && length == 2 && address == highHalf_->address + 2) {
        toBigEndian(highHalf_->value, data, length);
        note(IspAccess::Operation::Read, highHalf_->address, 4, highHalf_->value);
        highHalf_.reset();
        return true;
    }
    abandonHighHalf();
    if (IspBootLoader::inWindow(address))
        return refuse(IspAccess::Operation::Read, address, length, 0, "read of the bootdata window at " + hex(address));
    const auto location = locate(address);
    if (location && location->width == 32 && length == 2) {
        highHalf_ = HalfRead{address, readLocation(address)};
        toBigEndian(highHalf_->value >> 16, data, length);
        return true;
    }
    if (auto problem = checkWidth(location, address, length))
        return refuse(IspAccess::Operation::Read, address, length, 0, "read: " + *problem);
    const std::uint32_t value = readLocation(address);
    toBigEndian(value, data, length);
    note(IspAccess::Operation::Read, address, length, value);
    return true;
}

bool IspModel::writeUnlocked(std::uint16_t address, const std::uint8_t *data, std::size_t length)
{
    const std::uint32_t value = fromBigEndian(data, length);
    if (IspBootLoader::inWindow(address)) {
        if (auto problem = bootLoader_.receive(address, data, length))
            return refuse(IspAccess::Operation::Write, address, length, 0, *problem);
        note(IspAccess::Operation::Write, address, length, 0);
        return true;
    }
    const auto location = locate(address);
    if (auto problem = checkWidth(location, address, length))
        return refuse(IspAccess::Operation::Write, address, length, value, "write: " + *problem);
    if (auto problem = writeLocation(*location, address, value))
        return refuse(IspAccess::Operation::Write, address, length, value, *problem);
    note(IspAccess::Operation::Write, address, length, value);
    return true;
}

// A high half whose low half does not follow was a 16-bit read of a 32-bit
// register.
void IspModel::abandonHighHalf()
{
    if (!highHalf_)
        return;
    const HalfRead half = *highHalf_;
    highHalf_.reset();
    refuse(IspAccess::Operation::Read, half.address, 2, half.value >> 16,
           "read: 16-bit access to the 32-bit " + locate(half.address)->name + " at " + hex(half.address));
}

std::optional<IspModel::Location> IspModel::locate(std::uint16_t address) const
{
    if (inAdvancedWindow(address))
        return address % 4 == 0 ? std::optional<Location>({"advanced register", 32, true}) : std::nullopt;
    const IspRegister *entry = findIspRegister(address);
    if (!entry)
        return std::nullopt;
    return Location{std::string("register ") + entry->name, entry->width, entry->writable};
}

std::optional<std::string> IspModel::checkWidth(const std::optional<Location> &location, std::uint16_t address,
                                                std::size_t length) const
{
    if (!location)
        return "no register starts at " + hex(address);
    if (length * 8 != location->width)
        return std::to_string(length * 8) + "-bit access to the " + std::to_string(location->width) + "-bit " +
               location->name + " at " + hex(address);
    return std::nullopt;
}

std::uint32_t IspModel::readLocation(std::uint16_t address)
{
    if (inAdvancedWindow(address))
        return advancedValue(advancedAddress(address));
    if (address == Reg::BootdataStage) {
        const bool wasBooted = bootLoader_.booted();
        bootLoader_.pollStage();
        if (!wasBooted && bootLoader_.booted())
            startFirmware();
    }
    return currentValue(address);
}

std::optional<std::string> IspModel::writeLocation(const Location &location, std::uint16_t address, std::uint32_t value)
{
    if (!location.writable)
        return "write to the read-only " + location.name + " at " + hex(address);
    if (inAdvancedWindow(address)) {
        writeAdvanced(advancedAddress(address), value);
        return std::nullopt;
    }
    switch (address) {
    case Reg::BootdataStage:
        bootLoader_.writeStage(static_cast<std::uint16_t>(value));
        return std::nullopt;
    case Reg::SystemStart:
        writeStallControl(value);
        return std::nullopt;
    case Reg::Atomic:
        writeAtomic(value);
        return std::nullopt;
    case Reg::TriggerControl:
        writeTriggerControl(value);
        return std::nullopt;
    case Reg::DmaControl:
        return startDma(value);
    default:
        registers_[address] = value;
        return std::nullopt;
    }
}

std::uint32_t IspModel::advancedAddress(std::uint16_t address) const
{
    return storedValue(Reg::AdvancedBase) + (address - AdvancedWindowStart);
}

std::uint32_t IspModel::storedValue(std::uint16_t address) const
{
    auto found = registers_.find(address);
    return found == registers_.end() ? 0 : found->second;
}

std::uint32_t IspModel::currentValue(std::uint16_t address) const
{
    const std::uint32_t stored = storedValue(address);
    switch (address) {
    case Reg::BootdataStage:
        return bootLoader_.stage();
    case Reg::SystemStart:
        return stored | (stallAction_.busy() ? SystemStartBits::StallChange : 0) |
               (stalled_ ? SystemStartBits::Stalled : 0);
    case Reg::Atomic:
        return stored | (bracketOpen_ || recordedData_.busy() ? AtomicBits::Busy : 0);
    case Reg::DmaControl:
        if (!dmaTransfer_.busy())
            return stored & ~DmaModeMask;
        // A stuck engine looks busy even when nothing was started.
        return (stored & ~DmaModeMask) | (dmaRequest_ ? dmaRequest_->control & DmaModeMask : 1);
    default:
        return stored;
    }
}

void IspModel::writeStallControl(std::uint32_t value)
{
    registers_[Reg::SystemStart] = value & ~(SystemStartBits::StallChange | SystemStartBits::Stalled);
    // A request during a running stall change is lost: the ISP is busy.
    if ((value & SystemStartBits::StallChange) != 0 && !stallAction_.busy())
        stallAction_.endsAt = clock_() + actionDuration_;
}

void IspModel::writeTriggerControl(std::uint32_t value)
{
    const bool modeChanges = ((storedValue(Reg::TriggerControl) ^ value) & TriggerModeMask) != 0;
    registers_[Reg::TriggerControl] = value;
    if (modeChanges)
        trigger_.restart(clock_());
}

void IspModel::writeAdvanced(std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t before = advancedValue(address);
    advanced_[address] = value;
    if (address == GpioOutputs)
        trigger_.gpioOutputsChanged(triggerConditions(), before, value, clock_());
}

IspTriggerUnit::Conditions IspModel::triggerConditions() const
{
    return {static_cast<std::uint16_t>(storedValue(Reg::TriggerControl)), storedValue(Reg::TriggerDelay),
            storedValue(Reg::SoftwareTriggerGpio), stalled_};
}

void IspModel::writeAtomic(std::uint32_t value)
{
    registers_[Reg::Atomic] = value & ~AtomicBits::Busy;
    if ((value & AtomicBits::Apply) != 0) {
        if (bracketOpen_)
            recordedData_.endsAt = clock_() + actionDuration_;
        bracketOpen_ = false;
    } else if ((value & AtomicBits::Busy) != 0) {
        bracketOpen_ = true;
    }
}

std::optional<std::string> IspModel::startDma(std::uint32_t control)
{
    if (dmaTransfer_.busy())
        return "DMA_CTRL " + hex(control) + " written while a transfer runs";
    registers_[Reg::DmaControl] = control;
    if ((control & DmaModeMask) == 0)
        return std::nullopt;
    dmaRequest_ = DmaRequest{static_cast<std::uint16_t>(control), registers_[Reg::DmaSource],
                             registers_[Reg::DmaDestination], registers_[Reg::DmaSize]};
    dmaTransfer_.endsAt = clock_() + actionDuration_;
    return std::nullopt;
}

void IspModel::advance()
{
    const TimePoint now = clock_();
    if (stallAction_.endsBy(now)) {
        trigger_.restart(*stallAction_.endsAt);
        stallAction_.endsAt.reset();
        stalled_ = !stalled_;
    }
    if (recordedData_.endsBy(now))
        recordedData_.endsAt.reset();
    if (dmaTransfer_.endsBy(now)) {
        dmaTransfer_.endsAt.reset();
        finishDma();
    }
}

void IspModel::finishDma()
{
    registers_[Reg::DmaControl] &= ~DmaModeMask;
    if (!dmaRequest_)
        return;
    const auto outcome =
        dma_.carryOut(*dmaRequest_, static_cast<std::uint16_t>(registers_[Reg::PrimarySensorInterface]));
    dmaRequest_.reset();
    if (outcome.error)
        errors_.push_back(*outcome.error);
    if (outcome.dataRegister)
        registers_[Reg::DmaDestination] = *outcome.dataRegister;
}

void IspModel::startFirmware()
{
    const auto &image = bootLoader_.received();
    registers_[Reg::BootdataChecksum] = ispBootChecksum(image.data(), image.size());
    registers_[Reg::FirmwareId] = RunningFirmwareId;
    registers_[Reg::AdaptiveToneMapping] = AdaptiveToneMappingAuto;
}

bool IspModel::takeInjectedFailure()
{
    if (accessesUntilFailure_ == 0)
        return false;
    return --accessesUntilFailure_ == 0;
}

void IspModel::note(IspAccess::Operation operation, std::uint16_t address, std::size_t length, std::uint32_t value)
{
    journal_.push_back({operation, address, static_cast<unsigned>(length * 8), value, false});
}

bool IspModel::refuse(IspAccess::Operation operation, std::uint16_t address, std::size_t length, std::uint32_t value,
                      std::string reason)
{
    journal_.push_back({operation, address, static_cast<unsigned>(length * 8), value, true});
    errors_.push_back(std::move(reason));
    return false;
}

IspModel::BusyAction &IspModel::action(BusyBit bit)
{
    switch (bit) {
    case BusyBit::StallAction:
        return stallAction_;
    case BusyBit::RecordedData:
        return recordedData_;
    case BusyBit::DmaTransfer:
        break;
    }
    return dmaTransfer_;
}

void IspModel::setRegister(std::uint16_t address, std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[address] = value;
}

std::uint32_t IspModel::registerValue(std::uint16_t address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    advance();
    return currentValue(address);
}

void IspModel::bootWith(std::vector<std::uint8_t> image)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bootLoader_.bootWith(std::move(image));
    startFirmware();
}

bool IspModel::firmwareRunning() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bootLoader_.booted();
}

std::vector<std::uint8_t> IspModel::receivedImage() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bootLoader_.received();
}

void IspModel::setStageEchoDelay(unsigned reads)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bootLoader_.setEchoDelay(reads);
}

bool IspModel::isStalled()
{
    std::lock_guard<std::mutex> lock(mutex_);
    advance();
    return stalled_;
}

Scene IspModel::scene() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint32_t select = storedValue(Reg::SensorSelect);
    if ((select & SensorSelectBits::Sensor) != 0)
        return Scene::Camera();
    const unsigned mode = (select >> SensorSelectBits::TestPatternModeShift) & SensorSelectBits::TestPatternModeMask;
    if (mode != SensorSelectBits::SolidColourMode)
        return Scene::TestImage(mode);
    // The colour registers hold 16-bit levels of the Bayer channels.
    const auto level = [this](std::uint16_t address) { return static_cast<std::uint8_t>(storedValue(address) >> 8); };
    const std::uint32_t green = (storedValue(Reg::TestPatternGreenRed) + storedValue(Reg::TestPatternGreenBlue)) / 2;
    return Scene::SolidColour(level(Reg::TestPatternRed), static_cast<std::uint8_t>(green >> 8),
                              level(Reg::TestPatternBlue));
}

bool IspModel::releaseFrame()
{
    std::lock_guard<std::mutex> lock(mutex_);
    advance();
    return trigger_.releaseFrame(triggerConditions(), clock_());
}

void IspModel::setTriggerLine(bool high)
{
    std::lock_guard<std::mutex> lock(mutex_);
    advance();
    trigger_.setLineLevel(triggerConditions(), high, clock_());
}

void IspModel::setPeriodicSignal(std::chrono::nanoseconds period)
{
    std::lock_guard<std::mutex> lock(mutex_);
    advance();
    trigger_.setPeriodicSignal(triggerConditions(), period, clock_());
}

void IspModel::setActionDuration(std::chrono::nanoseconds duration)
{
    std::lock_guard<std::mutex> lock(mutex_);
    actionDuration_ = duration;
}

std::uint16_t IspModel::sensorRegister(std::uint16_t address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dma_.sensorRegister(address);
}

void IspModel::setSensorRegister(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dma_.setSensorRegister(address, value);
}

std::uint32_t IspModel::advancedRegister(std::uint32_t address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return advancedValue(address);
}

std::uint32_t IspModel::advancedValue(std::uint32_t address) const
{
    auto found = advanced_.find(address);
    return found == advanced_.end() ? 0 : found->second;
}

void IspModel::setBusyStuck(BusyBit bit, bool stuck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    action(bit).stuck = stuck;
}

void IspModel::failAccess(std::size_t nth)
{
    std::lock_guard<std::mutex> lock(mutex_);
    accessesUntilFailure_ = nth;
}

void IspModel::corruptUploadAt(std::size_t offset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bootLoader_.corruptAt(offset);
}

std::vector<IspAccess> IspModel::journal()
{
    std::lock_guard<std::mutex> lock(mutex_);
    abandonHighHalf();
    return journal_;
}

void IspModel::clearJournal()
{
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.clear();
}

std::vector<std::string> IspModel::errors()
{
    std::lock_guard<std::mutex> lock(mutex_);
    abandonHighHalf();
    return errors_;
}

} // namespace sim
