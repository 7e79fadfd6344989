#include "camera_mcu/mcm_device.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "camera_mcu/abrm_device.h"
#include "camera_mcu/bus_device.h"
#include "sim/camera/register_file_device.h"
#include "tests/camera_mcu/mcm_stack.h"
#include "tests/camera_mcu/simulated_camera_fixture.h"

namespace mcm {
namespace {

using test::describe;
using Transfers = std::vector<std::string>;

template <typename Function> std::string errorTextOf(Function function)
{
    try {
        function();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

class McmDeviceTest : public test::SimulatedCameraTest {
protected:
    std::unique_ptr<McmDevice> connect()
    {
        install();
        auto device = std::make_unique<McmDevice>(test::openBridge(Path));
        connectTransfers_ = describe(node_->transfers());
        node_->clearTransfers();
        return device;
    }

    sim::RegisterFileDevice &isp()
    {
        return static_cast<sim::RegisterFileDevice &>(
            *node_->microcontroller().i2cDevice(0x3C));
    }

    uint16_t mcmBase() const { return static_cast<uint16_t>(config_.microcontroller.mcmBase); }
    Transfers transfers() const { return describe(node_->transfers()); }

    Transfers connectTransfers_;
};

TEST_P(McmDeviceTest, ConnectingReadsInPiecesOfEightBytes)
{
    auto device = connect();
    EXPECT_EQ(device->getFirmwareVersion(), "p=xelo/s=r/v=2.3/h=sim");
    // Base register, protocol version, the two limits, then the firmware
    // text of 22 characters in 8-byte pieces up to its terminator.
    EXPECT_EQ(connectTransfers_, (Transfers{"R 0x01d8+8", "R 0x0400+4", "R 0x0414+4",
                                            "R 0x0418+4", "R 0x0450+8", "R 0x0458+8",
                                            "R 0x0460+8"}));
}

TEST_P(McmDeviceTest, BlockAddressesFollowTheBaseRegister)
{
    config_.microcontroller.mcmBase = 0x0200;
    auto device = connect();
    EXPECT_EQ(connectTransfers_[1], "R 0x0200+4");
    EXPECT_EQ(connectTransfers_[2], "R 0x0214+4");
    EXPECT_EQ(connectTransfers_[3], "R 0x0218+4");
    EXPECT_EQ(connectTransfers_[4], "R 0x0250+8");
    device->reset();
    EXPECT_EQ(transfers(), (Transfers{"W 0x0234+4"}));
}

TEST_P(McmDeviceTest, ProtocolMajorVersionMustBeTwo)
{
    struct Case {
        uint16_t major;
        uint16_t minor;
        const char *error;
    };
    for (auto c : {Case{2, 0, "no error"}, Case{2, 7, "no error"},
                   Case{1, 9, "XELO version mismatch, expected 2.0, connected: 1.9"},
                   Case{3, 0, "XELO version mismatch, expected 2.0, connected: 3.0"}}) {
        config_.microcontroller.protocolMajor = c.major;
        config_.microcontroller.protocolMinor = c.minor;
        install();
        EXPECT_EQ(errorTextOf([] { McmDevice device(test::openBridge(Path)); }), c.error);
    }
    EXPECT_EQ(os_.openDescriptorCount(), 0u);
}

TEST_P(McmDeviceTest, BaseBeyondTheBusRefusesConnecting)
{
    config_.microcontroller.mcmBase = 0x10400;
    install();
    EXPECT_THROW(McmDevice device(test::openBridge(Path)), std::range_error);
}

TEST_P(McmDeviceTest, UnreadableWriteLimitMeansNoLimit)
{
    config_.microcontroller.maxReadLength = 4;
    install();
    // The third transfer is the read of the maximum write length.
    node_->injectTransferFailure(2, 1);
    test::McmLogCapture log;
    McmDevice device(test::openBridge(Path));
    EXPECT_TRUE(log.contains("Could net set maximum write length."));
    EXPECT_FALSE(log.contains("Could net set maximum read length."));

    node_->clearTransfers();
    auto isp = device.createBusDevice(0x3C);
    node_->clearTransfers();
    std::vector<uint8_t> block(200, 0xAB);
    isp->writeBlock(0x8000, block.data(), block.size());
    EXPECT_EQ(transfers(), (Transfers{"W 0x8000+200"}));

    auto abrm = device.createAbrmDevice();
    node_->clearTransfers();
    uint64_t value = 0;
    abrm->read64(0x1D8, &value);
    EXPECT_EQ(transfers(), (Transfers{"R 0x01d8+4", "R 0x01dc+4"}));
}

TEST_P(McmDeviceTest, FirmwareTextIsReadWithTheDeviceLimits)
{
    struct Case {
        std::string text;
        uint32_t maxReadLength;
        std::size_t textTransfers;
        std::string expected;
    };
    const std::string longText(300, 'f');
    for (const auto &c : {Case{"abcde", 64, 1, "abcde"}, Case{"abcde", 2, 4, "abcde"},
                          Case{"abcdefghij", 0, 2, "abcdefghij"},
                          Case{longText, 64, 30, longText.substr(0, 236)}}) {
        config_.microcontroller.firmwareVersion = c.text;
        config_.microcontroller.maxReadLength = c.maxReadLength;
        auto device = connect();
        EXPECT_EQ(device->getFirmwareVersion(), c.expected);
        EXPECT_EQ(connectTransfers_.size() - 4, c.textTransfers) << c.text;
    }
    // 29 pieces of 8 bytes and one of 4 end at the last byte of the register.
    EXPECT_EQ(connectTransfers_.back(), "R 0x0538+4");
}

TEST_P(McmDeviceTest, EmptyFirmwareTextIsOnlyAWarning)
{
    config_.microcontroller.firmwareVersion = "";
    install();
    test::McmLogCapture log;
    McmDevice device(test::openBridge(Path));
    EXPECT_EQ(device.getFirmwareVersion(), "");
    EXPECT_TRUE(log.contains("Empty MCM Firmware Version String."));
}

TEST_P(McmDeviceTest, ResetWritesOneToTheResetRegister)
{
    config_.microcontroller.maxWriteLength = 2;
    auto device = connect();
    device->reset();
    EXPECT_EQ(transfers(), (Transfers{"W 0x0434+2", "W 0x0436+2"}));
    EXPECT_EQ(node_->microcontroller().resetCount(), 1u);
    EXPECT_EQ(device->getFirmwareVersion(), "p=xelo/s=r/v=2.3/h=sim");
}

TEST_P(McmDeviceTest, BootstrapDeviceReadsTheCameraTexts)
{
    config_.microcontroller.texts.familyName = std::string(64, 'F');
    auto device = connect();
    auto abrm = device->createAbrmDevice();
    EXPECT_EQ(abrm->getVendorName(), "Veltra");
    EXPECT_EQ(abrm->getModelName(), "kwM3800-25xne");
    EXPECT_EQ(abrm->getFamilyName(), std::string(64, 'F'));
    EXPECT_EQ(abrm->getDeviceVersion(), "1.0");
    EXPECT_EQ(abrm->getManufacturerInfo(), "simulated camera");
    EXPECT_EQ(abrm->getSerialNumber(), "SIM0000001");
    EXPECT_EQ(abrm->getUserDefinedName(), "");

    abrm->setUserDefinedName("left camera");
    EXPECT_EQ(abrm->getUserDefinedName(), "left camera");
    EXPECT_EQ(CameraDriver(Path).getDeviceInformation().userDefinedName, "left camera");

    uint64_t base = 0;
    abrm->read64(0x1D8, &base);
    EXPECT_EQ(base, 0x0400u);
}

TEST_P(McmDeviceTest, IspRegistersAreBigEndianOnTheBus)
{
    auto device = connect();
    auto bus = device->createBusDevice(0x3C);
    bus->write8(0x6000, 0x12);
    bus->write16(0x6002, 0x3456);
    bus->write32(0x6004, 0x01020304);
    bus->write64(0x6008, 0x1122334455667788);
    EXPECT_EQ(isp().bytes(0x6000, 16),
              (std::vector<uint8_t>{0x12, 0, 0x34, 0x56, 1, 2, 3, 4, 0x11, 0x22, 0x33, 0x44,
                                    0x55, 0x66, 0x77, 0x88}));
    uint8_t v8 = 0;
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    uint64_t v64 = 0;
    bus->read8(0x6000, &v8);
    bus->read16(0x6002, &v16);
    bus->read32(0x6004, &v32);
    bus->read64(0x6008, &v64);
    EXPECT_EQ(v8, 0x12);
    EXPECT_EQ(v16, 0x3456);
    EXPECT_EQ(v32, 0x01020304u);
    EXPECT_EQ(v64, 0x1122334455667788u);
}

// The ISP is read two bytes at a time; its low registers sit at bus 0xD000.
TEST_P(McmDeviceTest, IspReadsTwoBytesPerTransfer)
{
    auto device = connect();
    auto bus = device->createBusDevice(0x3C);
    node_->clearTransfers();
    isp().setValue32(0x0010, 0xCAFEF00D);
    uint32_t value = 0;
    bus->read32(0x0010, &value);
    EXPECT_EQ(value, 0xCAFEF00Du);
    EXPECT_EQ(transfers(), (Transfers{"R 0xd010+2", "R 0xd012+2"}));
    uint16_t unmapped = 0;
    EXPECT_EQ(errorTextOf([&] { bus->read16(0xD004, &unmapped); }),
              "Device address <3> 0xd004 outside mapped range.\n");
}

TEST_P(McmDeviceTest, BlockTransfersAreCutAtTheLimits)
{
    struct Case {
        uint32_t maxWriteLength;
        Transfers writes;
    };
    for (const auto &c :
         {Case{128, {"W 0x8000+128", "W 0x8080+128", "W 0x8100+44"}},
          Case{256, {"W 0x8000+256", "W 0x8100+44"}}}) {
        config_.microcontroller.maxWriteLength = c.maxWriteLength;
        auto device = connect();
        auto bus = device->createBusDevice(0x3C);
        node_->clearTransfers();
        std::vector<uint8_t> image(300);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7);
        bus->writeBlock(0x8000, image.data(), image.size());
        EXPECT_EQ(transfers(), c.writes);
        EXPECT_EQ(isp().bytes(0x8000, 300), image);

        node_->clearTransfers();
        std::vector<uint8_t> back(5);
        bus->readBlock(0x8000, back.data(), back.size());
        EXPECT_EQ(transfers(), (Transfers{"R 0x8000+2", "R 0x8002+2", "R 0x8004+1"}));
        EXPECT_EQ(back, std::vector<uint8_t>(image.begin(), image.begin() + 5));
    }
}

TEST_P(McmDeviceTest, WithoutWriteLimitTheDriverRefusesLongBlocks)
{
    config_.microcontroller.maxWriteLength = 0;
    auto device = connect();
    auto bus = device->createBusDevice(0x3C);
    std::vector<uint8_t> image(300);
    EXPECT_EQ(errorTextOf([&] { bus->writeBlock(0x8000, image.data(), image.size()); }),
              "Illegal transfer size requested");
    // The bridge was unlocked: the next transfer goes through.
    bus->write16(0x8000, 1);
    EXPECT_EQ(isp().value16(0x8000), 1);
}

TEST_P(McmDeviceTest, DevicesOutliveTheMicrocontrollerDevice)
{
    auto device = connect();
    auto bus = device->createBusDevice(0x3C);
    auto trigger = device->createTriggerDevice();
    device.reset();
    bus->write16(0x6100, 0xBEEF);
    trigger->setRegister6(7);
    EXPECT_EQ(isp().value16(0x6100), 0xBEEF);
    EXPECT_EQ(trigger->getRegister6(), 7);
}

INSTANTIATE_TEST_SUITE_P(AccessMethods, McmDeviceTest, test::bothAccessMethods(),
                         test::paramName);

} // namespace
} // namespace mcm
