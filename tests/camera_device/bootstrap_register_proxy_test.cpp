/*
 * Tests BootstrapRegisterProxy, which reads and writes a bootstrap register block through a
 * RuntimeMCM facade over a recording camera. The first fixture points the camera module's ABRM
 * device at an in-memory bridge. Each test can then seed bytes at an address and compare the exact
 * transfers, as direction, address and length, that one proxy call causes. Number getters are
 * checked as single big-endian reads, text getters as single 64-byte reads that always end in a
 * terminator, and setters as big-endian or 64-byte writes. The second fixture runs the same proxy
 * against the simulated camera's microcontroller through the driver, once for each access method.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/runtime/bootstrap_register_proxy.h"
#include "camera_device/runtime/runtime_mcm.h"
#include "camera_mcu/abrm_device.h"
#include "camera_mcu/bus_device_implementation.h"
#include "camera_mcu/mcm_device.h"
#include "tests/camera_device/memory_abrm_device.h"
#include "tests/camera_device/recording_camera.h"
#include "tests/camera_mcu/mcm_stack.h"
#include "tests/camera_mcu/memory_bridge.h"
#include "tests/camera_mcu/simulated_camera_fixture.h"

namespace {

using camera_device_testing::MakeMemoryAbrmDevice;
using camera_device_testing::RecordingCamera;
using mcm::test::MemoryBridge;
using Call = MemoryBridge::Call;
using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminator; callers append '\0' where the register should hold
// one.
std::vector<uint8_t> TextBytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// The proxy over a bootstrap register block in memory, reached through the
// microcontroller's bus device as on the camera.
class BootstrapRegisterProxyTest : public ::testing::Test {
protected:
    BootstrapRegisterProxyTest()
    {
        // The factory is installed before the proxy is built, because the recorded calls show the
        // device being created while the fixture is constructed.
        camera_.Module().makeAbrmDevice = [this] { return MakeMemoryAbrmDevice(bridge_); };
        proxy_ = std::make_unique<BootstrapRegisterProxy>(&facade_);
        // Resets the bridge after construction, so whatever construction did with it is not seen
        // by the tests.
        bridge_->clear();
    }

    // Shared with every ABRM device the factory makes, so the test and the proxy work on the same
    // memory.
    std::shared_ptr<MemoryBridge> bridge_ = std::make_shared<MemoryBridge>();
    RecordingCamera camera_;
    RuntimeMCM facade_{&camera_.Camera(), nullptr};
    std::unique_ptr<BootstrapRegisterProxy> proxy_;
};

TEST_F(BootstrapRegisterProxyTest, NeedsAFacade)
{
    try {
        BootstrapRegisterProxy proxy(nullptr);
        FAIL() << "built without a facade";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "runtimeMCM is nullptr");
    }
}

TEST_F(BootstrapRegisterProxyTest, TakesItsDeviceFromTheCameraModuleOnce)
{
    // Building the proxy asks the module for the firmware version and the grabber for the device
    // path, then creates the ABRM device exactly once.
    EXPECT_EQ(camera_.Recorder().Take(),
              (std::vector<std::string>{"module.GetMcuFirmwareVersion()", "grabber.GetDevicePath()",
                                        "module.CreateAbrmDevice()"}));
}

// One getter case: the register address, its stored bytes with the most significant byte first,
// and the value the getter must return.
struct NumberCase {
    const char *name;
    uint16_t address;
    Bytes bigEndian;
    uint64_t expected;
    std::function<uint64_t(BootstrapRegisterProxy &)> read;
};

TEST_F(BootstrapRegisterProxyTest, NumbersAreOneBigEndianReadEach)
{
    // For example, maximum response time bytes 00 00 01 F4 read as 0x1F4 = 500, and timestamp
    // bytes 00 00 00 01 00 00 00 00 read as 2^32.
    const std::vector<NumberCase> cases = {
        {"GenCP version",
         0x000,
         {0x00, 0x01, 0x00, 0x02},
         0x00010002,
         [](BootstrapRegisterProxy &p) { return p.GetGenCPVersion(); }},
        {"device capability",
         0x1C4,
         {1, 2, 3, 4, 5, 6, 7, 8},
         0x0102030405060708,
         [](BootstrapRegisterProxy &p) { return p.GetDeviceCapability(); }},
        {"maximum response time",
         0x1CC,
         {0, 0, 0x01, 0xF4},
         500,
         [](BootstrapRegisterProxy &p) { return p.GetMaximumDeviceResponseTime(); }},
        {"SBRM address",
         0x1D8,
         {0, 0, 0, 0, 0, 0, 0x02, 0x10},
         0x210,
         [](BootstrapRegisterProxy &p) { return p.GetSbrmAddress(); }},
        {"device configuration",
         0x1E0,
         {0x80, 0, 0, 0, 0, 0, 0, 1},
         0x8000000000000001,
         [](BootstrapRegisterProxy &p) { return p.GetDeviceConfiguration(); }},
        {"timestamp",
         0x1F0,
         {0, 0, 0, 1, 0, 0, 0, 0},
         0x100000000,
         [](BootstrapRegisterProxy &p) { return p.GetTimestamp(); }},
        {"timestamp increment",
         0x1FC,
         {0, 0, 0, 0, 0, 0, 0x03, 0xE8},
         1000,
         [](BootstrapRegisterProxy &p) { return p.GetTimestampIncrement(); }},
    };
    for (const auto &number : cases) {
        SCOPED_TRACE(number.name);
        bridge_->set(number.address, number.bigEndian);
        EXPECT_EQ(number.read(*proxy_), number.expected);
        // Exactly one read of the register's own width, 4 or 8 bytes, for each getter.
        EXPECT_EQ(bridge_->transfers(),
                  (std::vector<Call>{{'R', number.address, static_cast<int64_t>(number.bigEndian.size())}}));
        bridge_->clear();
    }
}

TEST_F(BootstrapRegisterProxyTest, TextsAreOne64ByteBlockRead)
{
    // The serial number at 0x144 is left out here and tested on its own, because its getter strips
    // a prefix.
    const std::vector<std::pair<uint16_t, std::function<const char *(BootstrapRegisterProxy &)>>> texts = {
        {0x004, [](BootstrapRegisterProxy &p) { return p.GetManufacturerName(); }},
        {0x044, [](BootstrapRegisterProxy &p) { return p.GetModelName(); }},
        {0x0C4, [](BootstrapRegisterProxy &p) { return p.GetDeviceVersion(); }},
        {0x104, [](BootstrapRegisterProxy &p) { return p.GetManufacturerInfo(); }},
        {0x184, [](BootstrapRegisterProxy &p) { return p.GetUserDefinedName(); }},
    };
    for (const auto &[address, read] : texts) {
        SCOPED_TRACE(address);
        const std::string text = "text at " + std::to_string(address);
        // The terminator is stored with the text, so the read must return exactly the text.
        bridge_->set(address, TextBytes(text + '\0'));
        EXPECT_EQ(std::string(read(*proxy_)), text);
        EXPECT_EQ(bridge_->transfers(), (std::vector<Call>{{'R', address, 64}}));
        bridge_->clear();
    }
}

TEST_F(BootstrapRegisterProxyTest, FullTextWithoutTerminatorIsStillTerminated)
{
    // 64 non-zero bytes followed by more text: the getter must stop at 64 characters rather than
    // run into the next register, so the returned string needs room for 65 bytes.
    const std::string full(64, 'M');
    bridge_->set(0x004, TextBytes(full + "next register"));
    EXPECT_EQ(std::string(proxy_->GetManufacturerName()), full);
}

TEST_F(BootstrapRegisterProxyTest, SerialNumberIsThePartAfterTheFirstColon)
{
    // Only the part after the first colon is returned, with later colons kept; a text without a
    // colon is returned whole.
    bridge_->set(0x144, TextBytes(std::string("SN:12345:6") + '\0'));
    EXPECT_STREQ(proxy_->GetSerialNumber(), "12345:6");
    bridge_->set(0x144, TextBytes(std::string("SIM0000001") + '\0'));
    EXPECT_STREQ(proxy_->GetSerialNumber(), "SIM0000001");
}

TEST_F(BootstrapRegisterProxyTest, UserDefinedNameIsWrittenAsOne64ByteBlock)
{
    // Filling the block with 'x' first shows that the write pads the unused bytes of the 64 with
    // zeros.
    bridge_->set(0x184, Bytes(64, 'x'));
    proxy_->SetUserDefinedName("cam");
    Bytes expected = TextBytes("cam");
    expected.resize(64, 0);
    EXPECT_EQ(bridge_->get(0x184, 64), expected);

    // A 70-character name is cut to 64 bytes. The 65th byte stays zero, and each write is a single
    // 64-byte transfer.
    proxy_->SetUserDefinedName(std::string(70, 'n'));
    EXPECT_EQ(bridge_->get(0x184, 65), TextBytes(std::string(64, 'n') + '\0'));
    EXPECT_EQ(bridge_->transfers(), (std::vector<Call>{{'W', 0x184, 64}, {'W', 0x184, 64}}));
}

TEST_F(BootstrapRegisterProxyTest, WritesAreBigEndian)
{
    proxy_->SetDeviceConfiguration(0x0102030405060708);
    // LatchTimestamp writes its argument as a 4-byte big-endian value at 0x1F8.
    proxy_->LatchTimestamp(2);
    EXPECT_EQ(bridge_->get(0x1E0, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(bridge_->get(0x1F8, 4), (Bytes{0, 0, 0, 2}));
    EXPECT_EQ(bridge_->transfers(), (std::vector<Call>{{'W', 0x1E0, 8}, {'W', 0x1F8, 4}}));
}

TEST_F(BootstrapRegisterProxyTest, TransferFailuresPassThrough)
{
    // A failing bridge transfer must reach the caller as an exception and must not leave the
    // bridge locked.
    bridge_->failTransfer(0);
    EXPECT_THROW(proxy_->GetTimestamp(), std::runtime_error);
    EXPECT_FALSE(bridge_->isLocked());
}

// The proxy over the simulated camera's microcontroller, through the driver.
class BootstrapRegistersOfSimulatedCamera : public mcm::test::SimulatedCameraTest {
protected:
    BootstrapRegistersOfSimulatedCamera()
    {
        // The serial number carries a prefix for the proxy to strip. The base set here is what
        // GetSbrmAddress must report.
        config_.microcontroller.texts.serialNumber = "XELO:0042";
        config_.microcontroller.mcmBase = 0x0400;
        // Installs the configured simulated camera before its bridge is opened at Path.
        install();
        mcm_ = std::make_unique<mcm::McmDevice>(mcm::test::openBridge(Path));
        // Here the ABRM device comes from the microcontroller opened through the driver, not from
        // memory.
        camera_.Module().makeAbrmDevice = [this] { return mcm_->createAbrmDevice(); };
        proxy_ = std::make_unique<BootstrapRegisterProxy>(&facade_);
    }

    std::unique_ptr<mcm::McmDevice> mcm_;
    RecordingCamera camera_;
    RuntimeMCM facade_{&camera_.Camera(), nullptr};
    std::unique_ptr<BootstrapRegisterProxy> proxy_;
};

TEST_P(BootstrapRegistersOfSimulatedCamera, ReadsTheCamerasBlock)
{
    EXPECT_STREQ(proxy_->GetManufacturerName(), "Veltra");
    EXPECT_STREQ(proxy_->GetModelName(), "kwM3800-25xne");
    EXPECT_STREQ(proxy_->GetSerialNumber(), "0042");
    EXPECT_EQ(proxy_->GetSbrmAddress(), 0x0400u);
}

TEST_P(BootstrapRegistersOfSimulatedCamera, UserDefinedNameRoundTrips)
{
    proxy_->SetUserDefinedName("line camera 2");
    EXPECT_STREQ(proxy_->GetUserDefinedName(), "line camera 2");
}

// Runs each test once per access method, named by paramName.
INSTANTIATE_TEST_SUITE_P(AccessMethods, BootstrapRegistersOfSimulatedCamera, mcm::test::bothAccessMethods(),
                         mcm::test::paramName);

} // namespace
