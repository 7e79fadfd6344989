/*
 * Tests drive McmDevice's factories, which walk the microcontroller's section table to find an
 * entry of a given type and build bus, window, secondary or trigger devices on it. Each test sets
 * a simulated table of entry bytes, optionally attaches register devices at I2C addresses, and
 * connects through a bridge. It then compares the driver transfers, written as "R/W
 * address+length" strings, and the error texts. The cases cover skipping entries by their length,
 * refusing incompatible versions, mapping device addresses through windows, and tables whose
 * lengths or counts do not fit. Every test runs once for each access method.
 */
#include "camera_mcu/mcm_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/camera/register_file_device.h"
#include "sim/camera/section_entries.h"
#include "tests/camera_mcu/mcm_stack.h"
#include "tests/camera_mcu/simulated_camera_fixture.h"

namespace mcm {
namespace {

using sim::I2cWindow;
using sim::makeI2cDeviceSection;
using sim::makeRawSection;
using sim::makeTriggerSection;
using sim::makeWindowSection;
using sim::withField16;
using test::describe;
using test::errorTextOf;
using Transfers = std::vector<std::string>;

// 0x0400 + 320 = 0x0540, the first entry. The 4-byte table size sits just before it at 0x053c,
// which is why every walk starts with "R 0x053c+4".
constexpr uint16_t TableStart = 0x0400 + 320;

class McmSectionsTest : public test::SimulatedCameraTest {
protected:
    void useSections(std::vector<sim::SectionEntryBytes> sections)
    {
        // Clearing the I2C devices leaves each test to attach exactly the devices it needs after
        // choosing its sections.
        config_.microcontroller.sections = std::move(sections);
        config_.microcontroller.i2cDevices.clear();
    }

    // Routes the windows to a register device at an I2C address.
    std::shared_ptr<sim::RegisterFileDevice> attach(uint16_t i2cAddress, std::vector<I2cWindow> windows)
    {
        // The device is returned so the test can seed and inspect its registers directly, without
        // bus transfers.
        auto device = std::make_shared<sim::RegisterFileDevice>();
        config_.microcontroller.i2cDevices.push_back({i2cAddress, device, std::move(windows)});
        return device;
    }

    McmDevice &connect()
    {
        // config_ is applied here, so useSections, attach and table size settings must come before
        // connect.
        install();
        device_ = std::make_unique<McmDevice>(test::openBridge(Path));
        // Transfers made while opening are dropped, so expectations start with the first factory
        // call.
        node_->clearTransfers();
        return *device_;
    }

    Transfers transfers() const { return describe(node_->transfers()); }
    std::vector<uint8_t> busBytes(uint16_t address, std::size_t length)
    {
        // Reads the simulated memory directly, so it adds nothing to the recorded transfers.
        return node_->microcontroller().memory(address, length);
    }

    std::unique_ptr<McmDevice> device_;
};

// With no entries, each factory reads only the 4-byte table size and fails. The bus and secondary
// factories look for type 6, the window factory for type 0 and the trigger factory for type 7,
// giving four identical reads.
TEST_P(McmSectionsTest, EmptyTableHasNoSections)
{
    useSections({});
    auto &device = connect();
    EXPECT_EQ(errorTextOf([&] { device.createBusDevice(0x3C); }), "Could not find requested MCM section of type 6.");
    EXPECT_EQ(errorTextOf([&] { device.createSecondaryDevice(0x3C); }),
              "Could not find requested MCM section of type 6.");
    EXPECT_EQ(errorTextOf([&] { device.createSectionBusDevice(0); }),
              "Could not find requested MCM section of type 0.");
    EXPECT_EQ(errorTextOf([&] { device.createTriggerDevice(); }), "Could not find requested MCM section of type 7.");
    // Only the table size was read, once per factory.
    EXPECT_EQ(transfers(), Transfers(4, "R 0x053c+4"));
}

// Trace: the first entry at 0x0540 has length 12, so its length and type are read and the walk
// jumps to 0x054c. There the I2C entry's length and type lead on to 0x0558. At 0x0558 the trigger
// entry's length, type and version (0x055c) are read. Register 6 then lies at entry offset 6,
// which is 0x055e.
TEST_P(McmSectionsTest, SearchSkipsEntriesOfOtherTypesByTheirLength)
{
    useSections({makeRawSection(3, {1, 0}, 12, 12), makeI2cDeviceSection(0x10, {}), makeTriggerSection()});
    auto &device = connect();
    auto trigger = device.createTriggerDevice();
    // Length and type of each entry; the version only of the type searched for.
    EXPECT_EQ(transfers(), (Transfers{"R 0x053c+4", "R 0x0540+2", "R 0x0542+2", "R 0x054c+2", "R 0x054e+2",
                                      "R 0x0558+2", "R 0x055a+2", "R 0x055c+2"}));
    node_->clearTransfers();
    trigger->setRegister6(0x0102);
    EXPECT_EQ(transfers(), (Transfers{"W 0x055e+2"}));
}

TEST_P(McmSectionsTest, BusDeviceIsFoundByItsI2cAddress)
{
    // Both entries are I2C sections, and only their device addresses tell them apart. The write
    // must land in the 0x3C device and leave 0x10's untouched.
    useSections({makeI2cDeviceSection(0x10, {{0x4000, 0x0FFF, 0x0000}}),
                 makeI2cDeviceSection(0x3C, {{0x6000, 0x0FFF, 0x0000}})});
    auto first = attach(0x10, {{0x4000, 0x0FFF, 0x0000}});
    auto isp = attach(0x3C, {{0x6000, 0x0FFF, 0x0000}});
    auto &device = connect();

    auto bus = device.createBusDevice(0x3C);
    bus->write16(0x0002, 0xABCD);
    EXPECT_EQ(isp->value16(0x0002), 0xABCD);
    EXPECT_EQ(first->value16(0x0002), 0);
    EXPECT_EQ(errorTextOf([&] { device.createBusDevice(0x20); }), "Could not find requested MCM section of type 6.");
}

TEST_P(McmSectionsTest, SectionOfRefusedVersionIsSkipped)
{
    // The first 0x3C entry has version 2.0 and is refused with one logged message. The walk goes
    // on to the 1.3 entry, whose window at bus 0x6000 carries the write.
    useSections({makeI2cDeviceSection(0x3C, {{0x4000, 0x0FFF, 0x0000}}, {2, 0}),
                 makeI2cDeviceSection(0x3C, {{0x6000, 0x0FFF, 0x0000}}, {1, 3})});
    auto isp = attach(0x3C, {{0x6000, 0x0FFF, 0x0000}});
    test::McmLogCapture log;
    auto &device = connect();
    auto bus = device.createBusDevice(0x3C);
    EXPECT_TRUE(log.contains("Version incompatible, need at least 1.0, connected: 2.0"));
    bus->write16(0x0010, 0x1234);
    EXPECT_EQ(isp->value16(0x0010), 0x1234);
}

TEST_P(McmSectionsTest, BusDeviceWindowsComeFromTheDescriptors)
{
    // Each window holds a bus address, a size and the device address it starts at. Device 0x0010
    // falls in the first window and reaches bus 0x4010. Device 0x6004 falls in the second and
    // reaches bus 0x6004.
    const std::vector<I2cWindow> windows{{0x4000, 0x1000, 0x0000}, {0x6000, 0x0200, 0x6000}};
    useSections({makeI2cDeviceSection(0x3C, windows)});
    auto isp = attach(0x3C, windows);
    auto &device = connect();
    auto bus = device.createBusDevice(0x3C);
    node_->clearTransfers();

    isp->setValue32(0x0010, 0x01020304);
    isp->setValue16(0x6004, 0x0506);
    uint32_t value32 = 0;
    uint16_t value16 = 0;
    bus->read32(0x0010, &value32);
    bus->read16(0x6004, &value16);
    EXPECT_EQ(value32, 0x01020304u);
    EXPECT_EQ(value16, 0x0506);
    // The 32-bit read goes out as two 2-byte transfers at consecutive bus addresses.
    EXPECT_EQ(transfers(), (Transfers{"R 0x4010+2", "R 0x4012+2", "R 0x6004+2"}));
    // Device address 0x6201 lies past the second window of size 0x0200 and throws
    // std::range_error.
    EXPECT_THROW(bus->read16(0x6201, &value16), std::range_error);
}

TEST_P(McmSectionsTest, DescriptorOfAnAlreadyMappedDeviceAddressIsDropped)
{
    // Both windows start at device address 0x0000. Only the first is kept, so device 0x0004 goes
    // to bus 0x4004, not 0x5004.
    useSections({makeI2cDeviceSection(0x3C, {{0x4000, 0x10, 0x0000}, {0x5000, 0x10, 0x0000}})});
    auto &device = connect();
    auto bus = device.createBusDevice(0x3C);
    node_->clearTransfers();
    bus->write16(0x0004, 1);
    EXPECT_EQ(transfers(), (Transfers{"W 0x4004+2"}));
}

TEST_P(McmSectionsTest, ZeroWindowsGiveAnUnmappedDevice)
{
    useSections({makeI2cDeviceSection(0x3C, {})});
    auto &device = connect();
    auto bus = device.createBusDevice(0x3C);
    // With no windows, any device address is unmapped and the first access throws.
    EXPECT_EQ(errorTextOf([&] { bus->write16(0, 1); }), "Unmapped device address <3> 0x0 requested.");
}

TEST_P(McmSectionsTest, WindowSectionsCountOnlyUsableEntries)
{
    // The 0.9 entry is not usable and takes no index. Index 0 is therefore the 0x4000 window and
    // index 1 the 0x6000 window, and indices 2 and -1 find nothing.
    useSections({makeWindowSection(0x4000, 0x100, {1, 0}), makeWindowSection(0x5000, 0x100, {0, 9}),
                 makeWindowSection(0x6000, 0x100, {1, 1})});
    auto &device = connect();
    auto second = device.createSectionBusDevice(1);
    auto first = device.createSectionBusDevice(0);
    node_->clearTransfers();
    uint32_t value = 0;
    second->read32(0x0010, &value);
    first->write16(0x00FF, 0x0102); // its last byte on the inclusive end
    EXPECT_EQ(transfers(), (Transfers{"R 0x6010+2", "R 0x6012+2", "W 0x40ff+2"}));
    EXPECT_EQ(errorTextOf([&] { device.createSectionBusDevice(2); }),
              "Could not find requested MCM section of type 0.");
    EXPECT_EQ(errorTextOf([&] { device.createSectionBusDevice(-1); }),
              "Could not find requested MCM section of type 0.");
}

TEST_P(McmSectionsTest, SecondaryDeviceResetsThroughItsSection)
{
    struct Case {
        sim::SectionVersion version;
        bool supported;
    };
    // The loop reconnects for each version. Reset is offered for version 1.1 and refused for 1.0
    // and 1.16.
    for (auto c : {Case{{1, 1}, true}, Case{{1, 0}, false}, Case{{1, 16}, false}}) {
        useSections({makeI2cDeviceSection(0x3C, {{0x4000, 0x10, 0}, {0x5000, 0x10, 0x20}}, c.version)});
        auto &device = connect();
        auto secondary = device.createSecondaryDevice(0x3C);
        EXPECT_EQ(secondary->isResetSupported(), c.supported);
        node_->clearTransfers();
        if (c.supported) {
            secondary->reset();
            // The reset register is at entry offset 22, so 0x0540 + 22 = 0x0556. The value 1 is
            // written big-endian as bytes {0, 1}.
            EXPECT_EQ(transfers().back(), "W 0x0556+2"); // entry offset 22
            EXPECT_EQ(busBytes(TableStart + 22, 2), (std::vector<uint8_t>{0, 1}));
        } else {
            // An unsupported reset throws before any bus transfer.
            EXPECT_EQ(errorTextOf([&] { secondary->reset(); }), "secondary device reset not supported by camera");
            EXPECT_TRUE(transfers().empty());
        }
    }
}

// A table that lies about its entries' lengths or window counts ends in an
// error, never in an endless walk or a read outside the table.
TEST_P(McmSectionsTest, LyingTableEndsInAnError)
{
    const std::string notFound6 = "Could not find requested MCM section of type 6.";
    const std::string notFound7 = "Could not find requested MCM section of type 7.";
    const auto i2c = makeI2cDeviceSection(0x3C, {{0x4000, 0x10, 0}});
    struct Case {
        const char *name;
        std::vector<sim::SectionEntryBytes> sections;
        std::optional<uint32_t> tableSize;
        std::function<void(McmDevice &)> use;
        std::string error;
    };
    auto trigger = [](McmDevice &device) { device.createTriggerDevice(); };
    auto bus = [](McmDevice &device) { device.createBusDevice(0x3C); };
    auto window = [](McmDevice &device) { device.createSectionBusDevice(0); };
    auto reset = [](McmDevice &device) { device.createSecondaryDevice(0x3C)->reset(); };
    // Each case breaks one length or count. Entry lengths of 0, of 4 (shorter than a header) or of
    // 0xFFF0 (past the address space) would stall or wrap the walk. Table sizes of 0x20000 and 20
    // disagree with the entries. Patching field 6 of an I2C entry to 3 or 0xFFFF gives window
    // counts that do not fit the entry.
    const Case cases[] = {
        {"empty entry", {makeRawSection(3, {1, 0}, 0, 16), makeTriggerSection()}, {}, trigger, notFound7},
        {"entry shorter than its header",
         {makeRawSection(3, {1, 0}, 4, 4), makeTriggerSection()},
         {},
         trigger,
         notFound7},
        {"entry wrapping the address space",
         {makeRawSection(3, {1, 0}, 0xFFF0, 16), makeTriggerSection()},
         0x20000u,
         trigger,
         notFound7},
        {"entry running past the table", {makeTriggerSection()}, 20u, trigger, notFound7},
        {"I2C section without its address", {makeRawSection(6, {1, 0}, 8, 8)}, {}, bus, notFound6},
        {"window section without its size",
         {makeRawSection(0, {1, 0}, 8, 8)},
         {},
         window,
         "Could not find requested MCM section of type 0."},
        {"window count beyond the entry",
         {withField16(i2c, 6, 3)},
         {},
         bus,
         "Window count 3 does not fit the I2C device section."},
        {"window count beyond the address space",
         {withField16(i2c, 6, 0xFFFF)},
         {},
         bus,
         "Window count 65535 does not fit the I2C device section."},
        {"reset register beyond the entry",
         {withField16(i2c, 6, 3)},
         {},
         reset,
         "Device address <3> 0x1c outside mapped range.\n"},
        {"reset register beyond the address space",
         {withField16(i2c, 6, 0xFFFF)},
         {},
         reset,
         "Window count 65535 does not fit the I2C device section."},
    };
    for (const auto &c : cases) {
        useSections(c.sections);
        // Set on every pass so a table size from an earlier case does not carry over.
        config_.microcontroller.sectionTableSize = c.tableSize;
        auto &device = connect();
        EXPECT_EQ(errorTextOf([&] { c.use(device); }), c.error) << c.name;
        // Nothing was read or written outside the table and its size register.
        uint32_t tableBytes = 0;
        // The entries' byte count gives the table's end, the upper bound for every transfer.
        for (const auto &section : c.sections)
            tableBytes += static_cast<uint32_t>(section.size());
        for (const auto &transfer : node_->transfers()) {
            // The lower bound lets in the 4-byte table size read just before the table.
            EXPECT_GE(transfer.address, TableStart - 4) << c.name;
            EXPECT_LE(transfer.address + transfer.length, TableStart + tableBytes) << c.name;
        }
    }
}

TEST_P(McmSectionsTest, TableSizeBoundsTheWalk)
{
    // With the table size at 10, the walk stops after the first entry of length 10 and never
    // reaches the trigger entry, so the factory throws.
    useSections({makeRawSection(3, {1, 0}, 10, 10), makeTriggerSection()});
    config_.microcontroller.sectionTableSize = 10;
    auto &device = connect();
    EXPECT_THROW(device.createTriggerDevice(), std::runtime_error);
}

// Same fixture under its own suite name, for the trigger device's register accessors.
class TriggerDeviceTest : public McmSectionsTest {};

TEST_P(TriggerDeviceTest, AccessorsReachTheirRegisters)
{
    useSections({makeTriggerSection()});
    auto trigger = connect().createTriggerDevice();

    // Each accessor's number is the register's offset in the trigger entry. Register 28 has no
    // setter here, so its bytes are seeded straight into memory.
    trigger->setRegister6(0x0606);
    trigger->setRegister8(0x08080808);
    trigger->setRegister12(0x12121212);
    trigger->setRegister16(0x16161616);
    trigger->setFlag20(true);
    trigger->setRegister22(0x2222);
    trigger->setRegister24(0x01020304);
    node_->microcontroller().setMemory(TableStart + 28, {0x28, 0x29});

    EXPECT_EQ(trigger->getRegister6(), 0x0606);
    EXPECT_EQ(trigger->getRegister8(), 0x08080808u);
    EXPECT_EQ(trigger->getRegister12(), 0x12121212u);
    EXPECT_EQ(trigger->getRegister16(), 0x16161616u);
    EXPECT_TRUE(trigger->getFlag20());
    EXPECT_EQ(trigger->getRegister22(), 0x2222);
    EXPECT_EQ(trigger->getRegister24(), 0x01020304u);
    EXPECT_EQ(trigger->getRegister28(), 0x2829);
    // Offsets 20 to 27 hold the flag as {0, 1}, register 22 as {0x22, 0x22} and register 24
    // big-endian as {1, 2, 3, 4}.
    EXPECT_EQ(busBytes(TableStart + 20, 8), (std::vector<uint8_t>{0, 1, 0x22, 0x22, 1, 2, 3, 4}));

    trigger->setFlag20(false);
    EXPECT_EQ(busBytes(TableStart + 20, 2), (std::vector<uint8_t>{0, 0}));
    // Both {0x01, 0x00} and {0x00, 0x02} read as false, so getFlag20 is true only for the bytes
    // {0, 1}.
    node_->microcontroller().setMemory(TableStart + 20, {0x01, 0x00});
    EXPECT_FALSE(trigger->getFlag20());
    node_->microcontroller().setMemory(TableStart + 20, {0x00, 0x02});
    EXPECT_FALSE(trigger->getFlag20());
}

TEST_P(TriggerDeviceTest, ReadsFollowTheMicrocontrollerLimit)
{
    // With the limit at 2, the 4-byte read at entry offset 8 (0x0548) is split into two 2-byte
    // transfers.
    config_.microcontroller.maxReadLength = 2;
    useSections({makeTriggerSection()});
    auto trigger = connect().createTriggerDevice();
    node_->clearTransfers();
    trigger->getRegister8();
    EXPECT_EQ(transfers(), (Transfers{"R 0x0548+2", "R 0x054a+2"}));
}

// The window's end is inclusive and only a register's first byte is checked:
// in an entry of length 24 the register at offset 24 is transferred whole.
TEST_P(TriggerDeviceTest, ShortEntryEndsAtItsLength)
{
    // The entry length is 24. Register 24's first byte sits on the inclusive end, so it is read in
    // one transfer. Register 28 (0x1c) starts past the end and fails before any transfer.
    useSections({makeTriggerSection({1, 0}, 24)});
    auto trigger = connect().createTriggerDevice();
    node_->clearTransfers();
    EXPECT_NO_THROW(trigger->getRegister24());
    EXPECT_EQ(transfers().size(), 1u);
    node_->clearTransfers();
    EXPECT_EQ(errorTextOf([&] { trigger->getRegister28(); }), "Device address <3> 0x1c outside mapped range.\n");
    EXPECT_TRUE(transfers().empty());
}

// Each suite runs once for each access method, with instance names from paramName.
INSTANTIATE_TEST_SUITE_P(AccessMethods, McmSectionsTest, test::bothAccessMethods(), test::paramName);
INSTANTIATE_TEST_SUITE_P(AccessMethods, TriggerDeviceTest, test::bothAccessMethods(), test::paramName);

} // namespace
} // namespace mcm
