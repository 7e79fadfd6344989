/*
 * Tests McmDevice, which connects through test::openBridge(Path) and reads the base register, the
 * protocol version, both transfer limits and the firmware text. It then creates bootstrap, bus and
 * trigger devices. The fixture puts a plain RegisterFileDevice at bus address 0x3C, and connect()
 * saves and clears the transfers made while connecting, so later checks see only the operation
 * under test. Transfers are compared as "R/W address+length" strings. Every test runs once per
 * access method.
 */
#include "camera_mcu/mcm_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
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
using test::errorTextOf;
using Transfers = std::vector<std::string>;

class McmDeviceTest : public test::SimulatedCameraTest {
protected:
    // The constructor applies useTransportConfig, so each test starts from the default transport
    // configuration.
    McmDeviceTest() { useTransportConfig(); }

    // The transfers are checked on a plain register device in the ISP's place.
    void useTransportConfig()
    {
        // Resetting config_ completely, then reapplying the parameter, keeps one case's changes
        // out of the next when tests loop.
        config_ = {};
        config_.driver.accessMethod = GetParam();
        config_.microcontroller = sim::defaultMicrocontrollerConfig(std::make_shared<sim::RegisterFileDevice>());
    }

    std::unique_ptr<McmDevice> connect()
    {
        install();
        // The connecting transfers are captured before clearing, so tests can check them
        // separately.
        auto device = std::make_unique<McmDevice>(test::openBridge(Path));
        connectTransfers_ = describe(node_->transfers());
        node_->clearTransfers();
        return device;
    }

    sim::RegisterFileDevice &isp()
    {
        // The static_cast relies on useTransportConfig having placed a RegisterFileDevice at 0x3C.
        return static_cast<sim::RegisterFileDevice &>(*node_->microcontroller().i2cDevice(0x3C));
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
    EXPECT_EQ(connectTransfers_, (Transfers{"R 0x01d8+8", "R 0x0400+4", "R 0x0414+4", "R 0x0418+4", "R 0x0450+8",
                                            "R 0x0458+8", "R 0x0460+8"}));
}

TEST_P(McmDeviceTest, BlockAddressesFollowTheBaseRegister)
{
    // Moving the base to 0x0200 shifts every block by the same amount, including the reset
    // register at offset 0x34.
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
    // The minor is ignored, and only major 2 is accepted. The error names the expected 2.0 and the
    // connected version.
    for (auto c : {Case{2, 0, "no error"}, Case{2, 7, "no error"},
                   Case{1, 9, "XELO version mismatch, expected 2.0, connected: 1.9"},
                   Case{3, 0, "XELO version mismatch, expected 2.0, connected: 3.0"}}) {
        config_.microcontroller.protocolMajor = c.major;
        config_.microcontroller.protocolMinor = c.minor;
        install();
        EXPECT_EQ(errorTextOf([] { McmDevice device(test::openBridge(Path)); }), c.error);
    }
    // After every case no descriptor remains open, whether the connection was refused or
    // succeeded.
    EXPECT_EQ(os_.openDescriptorCount(), 0u);
}

TEST_P(McmDeviceTest, BaseBeyondTheBusRefusesConnecting)
{
    // 0x10400 lies past the 16-bit bus, so connecting throws range_error.
    config_.microcontroller.mcmBase = 0x10400;
    install();
    EXPECT_THROW(McmDevice device(test::openBridge(Path)), std::range_error);
}

// A limit that cannot be read, is 0 or is more than one driver transfer
// carries becomes 256 bytes.
TEST_P(McmDeviceTest, TransferLimitsAreCutToOneDriverTransfer)
{
    struct Case {
        uint32_t maxWriteLength;
        uint32_t maxReadLength;
        // The driver transfer of connecting that fails: 2 the write limit,
        // 3 the read limit.
        std::optional<std::size_t> failingTransfer;
        Transfers writes;
        Transfers reads;
        const char *warning;
    };
    // Writing 300 bytes with a 256-byte cap gives a piece of 256 and then 44 bytes at 0x0700.
    const Transfers whole{"W 0x0600+256", "W 0x0700+44"};
    const Transfers wholeReads{"R 0x0600+256", "R 0x0700+44"};
    // A failing limit read keeps the 256 default for that direction while the other direction uses
    // its limit. Limits of 0, or above 256, become 256, and a read limit of 255 gives 255 plus 45
    // bytes at 0x06ff.
    const Case cases[] = {
        {128,
         64,
         2,
         whole,
         {"R 0x0600+64", "R 0x0640+64", "R 0x0680+64", "R 0x06c0+64", "R 0x0700+44"},
         "Could net set maximum write length."},
        {128, 64, 3, {"W 0x0600+128", "W 0x0680+128", "W 0x0700+44"}, wholeReads, "Could net set maximum read length."},
        {0, 0, std::nullopt, whole, wholeReads, nullptr},
        {100000, 257, std::nullopt, whole, wholeReads, nullptr},
        {256, 255, std::nullopt, whole, {"R 0x0600+255", "R 0x06ff+45"}, nullptr},
    };
    for (const auto &c : cases) {
        config_.microcontroller.maxWriteLength = c.maxWriteLength;
        config_.microcontroller.maxReadLength = c.maxReadLength;
        install();
        if (c.failingTransfer)
            node_->injectTransferFailure(*c.failingTransfer, 1);
        test::McmLogCapture log;
        McmDevice device(test::openBridge(Path));
        // The warning appears only when a limit read fails. A limit that is 0 or too large is
        // replaced silently.
        EXPECT_EQ(log.contains("Could net set"), c.warning != nullptr);
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning));
        }

        auto abrm = device.createAbrmDevice();
        std::vector<uint8_t> block(300, 0xAB);
        node_->clearTransfers();
        abrm->writeBlock(0x0600, block.data(), block.size());
        EXPECT_EQ(transfers(), c.writes) << c.maxWriteLength;
        node_->clearTransfers();
        abrm->readBlock(0x0600, block.data(), block.size());
        EXPECT_EQ(transfers(), c.reads) << c.maxReadLength;
    }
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
    // The text is read in 8-byte pieces, each split by the read limit, until a terminator. "abcde"
    // with limit 2 takes one piece in four transfers. The 300-character text fills the register
    // and comes back as its first 236 characters.
    for (const auto &c : {Case{"abcde", 64, 1, "abcde"}, Case{"abcde", 2, 4, "abcde"},
                          Case{"abcdefghij", 0, 2, "abcdefghij"}, Case{longText, 64, 30, longText.substr(0, 236)}}) {
        config_.microcontroller.firmwareVersion = c.text;
        config_.microcontroller.maxReadLength = c.maxReadLength;
        auto device = connect();
        EXPECT_EQ(device->getFirmwareVersion(), c.expected);
        // Four transfers are subtracted: the base register, the protocol version and the two
        // limits.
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
    // With a write limit of 2, the 4-byte reset value goes in two pieces. The firmware text is
    // still reported afterwards.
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
    // A separate CameraDriver sees the new name, so setUserDefinedName wrote it to the
    // microcontroller.
    EXPECT_EQ(CameraDriver(Path).getDeviceInformation().userDefinedName, "left camera");

    uint64_t base = 0;
    // 0x1D8 is the base register read first while connecting, and it holds the default base
    // 0x0400.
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
    // Values are stored most significant byte first, so 0x3456 lands as 0x34, 0x56. The 8-bit
    // write at 0x6000 leaves 0x6001 at zero.
    EXPECT_EQ(isp().bytes(0x6000, 16),
              (std::vector<uint8_t>{0x12, 0, 0x34, 0x56, 1, 2, 3, 4, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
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
    // ISP register 0x0010 is read at bus 0xD010 in two 2-byte transfers.
    EXPECT_EQ(transfers(), (Transfers{"R 0xd010+2", "R 0xd012+2"}));
    uint16_t unmapped = 0;
    // Bus address 0xD004 is refused with an out-of-range error before any transfer.
    EXPECT_EQ(errorTextOf([&] { bus->read16(0xD004, &unmapped); }),
              "Device address <3> 0xd004 outside mapped range.\n");
}

TEST_P(McmDeviceTest, BlockTransfersAreCutAtTheLimits)
{
    struct Case {
        uint32_t maxWriteLength;
        Transfers writes;
    };
    // Writes are cut at the write limit (300 bytes becomes 128, 128 and 44), while the 5-byte read
    // below is cut into 2-byte pieces whatever the limit.
    for (const auto &c :
         {Case{128, {"W 0x8000+128", "W 0x8080+128", "W 0x8100+44"}}, Case{256, {"W 0x8000+256", "W 0x8100+44"}}}) {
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

TEST_P(McmDeviceTest, DevicesOutliveTheMicrocontrollerDevice)
{
    auto device = connect();
    auto bus = device->createBusDevice(0x3C);
    auto trigger = device->createTriggerDevice();
    // This is unique_ptr::reset, which destroys the McmDevice. The bus and trigger devices keep
    // working afterwards, as the checks show.
    device.reset();
    bus->write16(0x6100, 0xBEEF);
    trigger->setRegister6(7);
    EXPECT_EQ(isp().value16(0x6100), 0xBEEF);
    EXPECT_EQ(trigger->getRegister6(), 7);
}

// A microcontroller or driver that misbehaves ends in a clear error, never in
// a hang or a driver transfer that is too long or wraps around the bus.
TEST_P(McmDeviceTest, MisbehavingCameraGivesAClearError)
{
    const bool native = GetParam() == sim::CameraAccessMethod::NativeRequests;
    const std::string readFailure = native ? "ioctl(VELTRA_IOC_READ_REGISTER) failed: " : "send(): ioctl() failed: ";
    const std::string shortRead = native ? "ioctl(VELTRA_IOC_READ_REGISTER) failed: " : "read(): receive() failed: ";
    using Configure = std::function<void(sim::SimulatedCameraConfig &)>;
    using Arm = std::function<void(sim::CameraDriverNode &)>;
    struct Case {
        const char *name;
        Configure configure;
        Arm arm;
        std::string error;
    };
    const Configure asIs = [](sim::SimulatedCameraConfig &) {};
    const Arm unarmed = [](sim::CameraDriverNode &) {};
    const Case cases[] = {
        {"protocol version 3.0", [](auto &config) { config.microcontroller.protocolMajor = 3; }, unarmed,
         "XELO version mismatch, expected 2.0, connected: 3.0"},
        {"driver interface 2.0", [](auto &config) { config.driver.interfaceMajor = 2; }, unarmed,
         "Veltra Interface version mismatch: expected: 1.1, got: 2.1"},
        {"block base beyond the bus", [](auto &config) { config.microcontroller.mcmBase = 0x10400; }, unarmed,
         "Device address <3> 0x0 outside mapped range.\n"},
        {"block too close to the end of the bus",
         [](auto &config) {
             // Moving the block near the end of the bus ends in an address error instead of a
             // transfer that wraps.
             config.microcontroller.mcmBase = 0xFF00;
             config.microcontroller.i2cDevices.clear();
         },
         unarmed, "Device address <3> 0x13c outside mapped range.\n"},
        {"limits of 0",
         [](auto &config) {
             config.microcontroller.maxReadLength = 0;
             config.microcontroller.maxWriteLength = 0;
         },
         unarmed, "no error"},
        {"limits beyond one driver transfer",
         [](auto &config) {
             config.microcontroller.maxReadLength = 0xFFFFFFFF;
             config.microcontroller.maxWriteLength = 0x10000;
         },
         unarmed, "no error"},
        {"first transfer fails", asIs, [](auto &node) { node.injectTransferFailure(0, 1); },
         readFailure + "Input/output error"},
        {"section walk fails", asIs, [](auto &node) { node.injectTransferFailure(8, 1, EBUSY); },
         readFailure + "Device or resource busy"},
        {"short reads", asIs, [](auto &node) { node.setReadDeliveryLimit(4); },
         shortRead + "Read incomplete - requested bytes (8) != received bytes (4)"},
        {"interrupted requests", asIs, [](auto &node) { node.interruptRequests(3); }, "no error"},
    };
    for (const auto &c : cases) {
        useTransportConfig();
        c.configure(config_);
        c.arm(install());
        const std::string error = errorTextOf([&] {
            McmDevice device(test::openBridge(Path));
            auto bus = device.createBusDevice(0x3C);
            std::vector<uint8_t> image(300, 0x5A);
            bus->writeBlock(0x8000, image.data(), image.size());
            std::vector<uint8_t> back(image.size());
            bus->readBlock(0x8000, back.data(), back.size());
            EXPECT_EQ(back, image) << c.name;
        });
        EXPECT_EQ(error, c.error) << c.name;
        // Whatever the outcome, every recorded transfer is at most 256 bytes and stays below the
        // end of the 16-bit bus.
        for (const auto &transfer : node_->transfers()) {
            EXPECT_LE(transfer.length, 256u) << c.name;
            EXPECT_LE(transfer.address + transfer.length, 0x10000u) << c.name;
        }
        // Every case, failing or not, leaves no descriptor open.
        EXPECT_EQ(os_.openDescriptorCount(), 0u) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AccessMethods, McmDeviceTest, test::bothAccessMethods(), test::paramName);

} // namespace
} // namespace mcm
