#include "camera_mcu/bus_device.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "camera_mcu/abrm_device.h"
#include "camera_mcu/bus_device_implementation.h"
#include "tests/camera_mcu/memory_bridge.h"

namespace mcm {
namespace {

using test::MemoryBridge;
using Call = MemoryBridge::Call;

std::unique_ptr<BusDeviceImplementation> makeImplementation(const std::shared_ptr<MemoryBridge> &bridge,
                                                            const std::vector<AddressWindow> &windows,
                                                            int64_t maxReadLength = 0, int64_t maxWriteLength = 0)
{
    auto implementation = std::make_unique<BusDeviceImplementation>(bridge, maxReadLength, maxWriteLength);
    for (const auto &window : windows)
        implementation->addWindow(window);
    return implementation;
}

std::string rangeErrorOf(const BusDeviceImplementation &implementation, uint16_t address)
{
    try {
        implementation.translateAddress(address);
    } catch (const std::range_error &error) {
        return error.what();
    }
    return "no error";
}

TEST(AddressTranslation, WindowsMapWithInclusiveEnd)
{
    auto bridge = std::make_shared<MemoryBridge>();
    auto implementation = makeImplementation(bridge, {{0x0100, 0x0000, 0x10}, {0x0200, 0x0020, 0x10}});

    struct Case {
        uint16_t device;
        uint16_t bus;
    };
    for (auto c :
         {Case{0x0000, 0x0100}, Case{0x0010, 0x0110}, Case{0x0020, 0x0200}, Case{0x0025, 0x0205}, Case{0x0030, 0x0210}})
        EXPECT_EQ(implementation->translateAddress(c.device), c.bus) << c.device;

    EXPECT_EQ(rangeErrorOf(*implementation, 0x0011), "Device address <3> 0x11 outside mapped range.\n");
    EXPECT_EQ(rangeErrorOf(*implementation, 0x0031), "Device address <3> 0x31 outside mapped range.\n");
}

TEST(AddressTranslation, AddressBelowEveryWindowIsUnmapped)
{
    auto bridge = std::make_shared<MemoryBridge>();
    EXPECT_EQ(rangeErrorOf(*makeImplementation(bridge, {{0x0100, 0x0010, 0x10}}), 0x0004),
              "Unmapped device address <3> 0x4 requested.");
    EXPECT_EQ(rangeErrorOf(*makeImplementation(bridge, {}), 0x1A2B), "Unmapped device address <3> 0x1a2b requested.");
}

TEST(AddressTranslation, LaterWindowWithSameDeviceAddressIsIgnored)
{
    auto bridge = std::make_shared<MemoryBridge>();
    auto implementation = makeImplementation(bridge, {{0x4000, 0x0000, 0x10}, {0x5000, 0x0000, 0x10}});
    EXPECT_EQ(implementation->windows().size(), 1u);
    EXPECT_EQ(implementation->translateAddress(0x0004), 0x4004);
}

TEST(FormatHexAddress, RestoresTheStreamFlags)
{
    std::ostringstream text;
    formatHexAddress(text, 0x1A2B);
    text << " " << 10;
    EXPECT_EQ(text.str(), "<3> 0x1a2b 10");
}

class BusDeviceTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryBridge> bridge_ = std::make_shared<MemoryBridge>();
    BusDevice device_{makeImplementation(bridge_, {{0x0100, 0x0000, 0x100}})};
};

TEST_F(BusDeviceTest, WritesAreBigEndianAtTheBusAddress)
{
    device_.write8(0x00, 0x12);
    device_.write16(0x10, 0x1234);
    device_.write32(0x20, 0x01020304);
    device_.write64(0x30, 0x0102030405060708);
    EXPECT_EQ(bridge_->get(0x0100, 1), (std::vector<uint8_t>{0x12}));
    EXPECT_EQ(bridge_->get(0x0110, 2), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(bridge_->get(0x0120, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(bridge_->get(0x0130, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(BusDeviceTest, ReadsConvertFromBigEndian)
{
    bridge_->set(0x0100, {1, 2, 3, 4, 5, 6, 7, 8});
    uint8_t v8 = 0;
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    uint64_t v64 = 0;
    device_.read8(0, &v8);
    device_.read16(0, &v16);
    device_.read32(0, &v32);
    device_.read64(0, &v64);
    EXPECT_EQ(v8, 0x01);
    EXPECT_EQ(v16, 0x0102);
    EXPECT_EQ(v32, 0x01020304u);
    EXPECT_EQ(v64, 0x0102030405060708u);
}

TEST_F(BusDeviceTest, NullValueSkipsTheTransferButNotTheAddressCheck)
{
    device_.read16(0x10, nullptr);
    EXPECT_TRUE(bridge_->calls().empty());
    EXPECT_THROW(device_.read16(0x0200, nullptr), std::range_error);
}

TEST_F(BusDeviceTest, UnmappedAddressThrowsBeforeLocking)
{
    BusDevice unmapped(makeImplementation(bridge_, {{0x0100, 0x0010, 0x10}}));
    uint32_t value = 0;
    EXPECT_THROW(unmapped.write32(0x0004, 1), std::range_error);
    EXPECT_THROW(unmapped.read32(0x0004, &value), std::range_error);
    EXPECT_TRUE(bridge_->calls().empty());
}

TEST_F(BusDeviceTest, FailedReadLeavesTheValueUnchanged)
{
    bridge_->failTransfer(0);
    uint32_t value = 0xCAFE;
    EXPECT_THROW(device_.read32(0, &value), std::runtime_error);
    EXPECT_EQ(value, 0xCAFEu);
    EXPECT_FALSE(bridge_->isLocked());
}

TEST_F(BusDeviceTest, BlocksMoveRawBytes)
{
    const uint8_t data[3] = {0xA, 0xB, 0xC};
    device_.writeBlock(0x40, data, 3);
    uint8_t back[3] = {};
    device_.readBlock(0x40, back, 3);
    EXPECT_EQ(bridge_->get(0x0140, 3), (std::vector<uint8_t>{0xA, 0xB, 0xC}));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>{0xA, 0xB, 0xC}));
}

// Only the first address of a transfer is checked against its window (the
// end inclusive); the further bytes follow on the bus, but never past its end.
TEST_F(BusDeviceTest, TransferIsCheckedAtItsFirstAddressAndMustNotWrapTheBus)
{
    auto implementation =
        makeImplementation(bridge_, {{0x0100, 0x0000, 0x10}, {0x0200, 0x0011, 0x10}, {0xFFF0, 0x0040, 0x20}}, 2, 2);
    struct Case {
        uint16_t device;
        int64_t length;
        const char *error; // nullptr: accepted
    };
    const Case cases[] = {
        {0x000F, 2, nullptr},
        {0x0010, 1, nullptr},
        {0x0000, 0, nullptr},
        {0x000F, 4, nullptr},  // runs on past the window's end
        {0x0010, 2, nullptr},  // starts on the inclusive end
        {0x0040, 16, nullptr}, // bus 0xFFF0..0xFFFF
        {0x004E, 4, "Device address <3> 0x4e + 4 bytes outside mapped range.\n"},
        {0x0050, 1, "Device address <3> 0x50 + 1 bytes outside mapped range.\n"},
        {0x0061, 1, "Device address <3> 0x61 outside mapped range.\n"},
    };
    for (const auto &c : cases) {
        bridge_->clear();
        std::vector<uint8_t> data(static_cast<std::size_t>(c.length) + 1);
        std::string error = "no error";
        try {
            implementation->writeBlock(c.device, data.data(), c.length);
        } catch (const std::range_error &refused) {
            error = refused.what();
        }
        EXPECT_EQ(error, c.error ? c.error : "no error") << c.device << "+" << c.length;
        if (c.error) {
            EXPECT_TRUE(bridge_->calls().empty()) << c.device << "+" << c.length;
        }
    }
}

TEST_F(BusDeviceTest, TypedAccessAtTheLastMappedAddressIsTransferredWhole)
{
    BusDevice device(makeImplementation(bridge_, {{0x0100, 0x0000, 0x10}, {0xFFFE, 0x0020, 0x10}}, 2, 2));
    device.write32(0x10, 0xAABBCCDD);
    std::vector<Call> expected{{'W', 0x0110, 2}, {'W', 0x0112, 2}};
    EXPECT_EQ(bridge_->transfers(), expected);

    bridge_->clear();
    uint32_t value = 0;
    EXPECT_THROW(device.write32(0x20, 0xAABBCCDD), std::range_error);
    EXPECT_THROW(device.read32(0x20, &value), std::range_error);
    EXPECT_THROW(device.read16(0x11, nullptr), std::range_error);
    EXPECT_TRUE(bridge_->calls().empty());
}

// A test double overrides every operation without an implementation.
class RecordingBusDevice : public BusDevice {
public:
    RecordingBusDevice() : BusDevice(nullptr) {}
    void write8(uint16_t, uint8_t) override { ++calls; }
    void write16(uint16_t, uint16_t) override { ++calls; }
    void write32(uint16_t, uint32_t) override { ++calls; }
    void write64(uint16_t, uint64_t) override { ++calls; }
    void read8(uint16_t, uint8_t *) override { ++calls; }
    void read16(uint16_t, uint16_t *) override { ++calls; }
    void read32(uint16_t, uint32_t *) override { ++calls; }
    void read64(uint16_t, uint64_t *) override { ++calls; }
    void writeBlock(uint16_t, const void *, int64_t) override { ++calls; }
    void readBlock(uint16_t, void *, int64_t) override { ++calls; }
    int calls = 0;
};

TEST(BusDeviceDouble, NeedsNoImplementation)
{
    std::unique_ptr<BusDevice> device = std::make_unique<RecordingBusDevice>();
    device->write32(0, 1);
    device->readBlock(0, nullptr, 0);
    EXPECT_EQ(static_cast<RecordingBusDevice &>(*device).calls, 2);
}

class AbrmDeviceTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryBridge> bridge_ = std::make_shared<MemoryBridge>();
    AbrmDevice device_{makeImplementation(bridge_, {{0, 0, 0x10000}})};
};

TEST_F(AbrmDeviceTest, ShortTextStopsAfterThePieceHoldingTheTerminator)
{
    bridge_->set(4, {'V', 'e', 'l', 't', 'r', 'a', 0});
    EXPECT_EQ(device_.getVendorName(), "Veltra");
    std::vector<Call> expected{{'R', 4, 8}};
    EXPECT_EQ(bridge_->transfers(), expected);
}

TEST_F(AbrmDeviceTest, FullTextWithoutTerminatorTakesEightPieces)
{
    bridge_->set(324, std::vector<uint8_t>(64, 'x'));
    EXPECT_EQ(device_.getSerialNumber(), std::string(64, 'x'));
    EXPECT_EQ(bridge_->transfers().size(), 8u);
    EXPECT_EQ(bridge_->transfers().back(), (Call{'R', 324 + 56, 8}));
}

TEST_F(AbrmDeviceTest, UserDefinedNameIsCutAt64Bytes)
{
    device_.setUserDefinedName(std::string(70, 'n'));
    EXPECT_EQ(bridge_->get(388, 65), [] {
        std::vector<uint8_t> bytes(64, 'n');
        bytes.push_back(0);
        return bytes;
    }());
    EXPECT_EQ(device_.getUserDefinedName(), std::string(64, 'n'));

    device_.setUserDefinedName("cam");
    EXPECT_EQ(bridge_->get(388, 5), (std::vector<uint8_t>{'c', 'a', 'm', 0, 0}));
}

} // namespace
} // namespace mcm
