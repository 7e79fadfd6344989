/*
 * Tests CameraDriver against a simulated operating system and device node. Each parameterized test
 * runs once per access method, native requests or extended controls. A test sets config_, calls
 * install() to register the node at Path, and then opens a CameraDriver to check the version,
 * device information, CSI configuration and register transfers. The node's counters and injected
 * failures show what reached the microcontroller, and os_'s open-descriptor count shows whether a
 * failing constructor left the node open. CameraDriverOpenTest installs its own ScopedOs to cover
 * missing nodes, the choice of access method and the raw callback tables.
 */
#include "camera_mcu/camera_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <sstream>
#include <system_error>
#include <vector>

#include "camera_mcu/driver_callbacks.h"
#include "tests/camera_mcu/simulated_camera_fixture.h"

namespace mcm {
namespace {

using sim::CameraAccessMethod;
using test::errorTextOf;
using test::SimulatedCameraTest;

// The two access methods word their failures differently, so tests use this to choose the expected
// error prefix.
bool isNative(CameraAccessMethod method)
{
    return method == CameraAccessMethod::NativeRequests;
}

class CameraDriverTest : public SimulatedCameraTest {};

TEST_P(CameraDriverTest, OpensAndReportsTheInterfaceVersion)
{
    // Only the minor is changed and the major stays 1, so the driver accepts the node and the
    // version streams as "1.7".
    config_.driver.interfaceMinor = 7;
    install();
    CameraDriver driver(Path);
    auto version = driver.getInterfaceVersion();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 7);
    std::ostringstream text;
    text << version;
    EXPECT_EQ(text.str(), "1.7");
    // Exactly one descriptor is open while the driver lives, so opening used the node once.
    EXPECT_EQ(os_.openDescriptorCount(), 1u);
}

TEST_P(CameraDriverTest, RefusesOtherMajorVersionsAndClosesTheNode)
{
    struct Case {
        uint16_t major;
        uint16_t minor;
        const char *text;
    };
    // Both a higher major and a lower major with a larger minor are refused, so only the major
    // decides. The message names the expected 1.1 and the node's version.
    for (auto c : {Case{2, 0, "Veltra Interface version mismatch: expected: 1.1, got: 2.0"},
                   Case{0, 9, "Veltra Interface version mismatch: expected: 1.1, got: 0.9"}}) {
        config_.driver.interfaceMajor = c.major;
        config_.driver.interfaceMinor = c.minor;
        // install() runs again for each case, so the node is registered with this case's version.
        install();
        try {
            CameraDriver driver(Path);
            ADD_FAILURE() << "version " << c.major << "." << c.minor << " accepted";
        } catch (const VersionMismatchError &error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        // The count is back to zero after the throw, so the constructor closed the descriptor
        // before the exception left it.
        EXPECT_EQ(os_.openDescriptorCount(), 0u);
    }
}

TEST_P(CameraDriverTest, ConvertsTheDeviceInformation)
{
    // The word splits into major 3 from its upper 16 bits and minor 7 from its lower 16 bits, as
    // checked below.
    config_.driver.deviceVersionWord = 0x00030007;
    config_.microcontroller.texts.serialNumber = "SN-42";
    // A 64-character name checks that a name filling the whole field arrives unshortened.
    config_.microcontroller.texts.userDefinedName = std::string(64, 'u');
    install();
    auto information = CameraDriver(Path).getDeviceInformation();
    EXPECT_EQ(information.versionMajor, 3);
    EXPECT_EQ(information.versionMinor, 7);
    EXPECT_EQ(information.vendorName, "Veltra");
    EXPECT_EQ(information.modelName, "kwM3800-25xne");
    EXPECT_EQ(information.familyName, "XELO");
    EXPECT_EQ(information.deviceVersion, "1.0");
    EXPECT_EQ(information.manufacturerInfo, "simulated camera");
    EXPECT_EQ(information.serialNumber, "SN-42");
    EXPECT_EQ(information.userDefinedName, std::string(64, 'u'));
}

TEST_P(CameraDriverTest, FailedDeviceInformationIsAnError)
{
    auto &node = install();
    CameraDriver driver(Path);
    const std::string prefix = std::string("Could not read the device information of camera device ") + Path;

    // A failing query throws system_error with io_error, and its text is the prefix, a colon and
    // the OS error text.
    node.setDeviceInformationFails(true);
    try {
        driver.getDeviceInformation();
        ADD_FAILURE() << "a failed query was taken as device information";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code(), std::errc::io_error);
        EXPECT_EQ(std::string(error.what()), prefix + ": Input/output error");
    }

    // Only the control method checks the record's kind.
    node.setDeviceInformationFails(false);
    node.setKindTag(0x12345678);
    if (isNative(GetParam())) {
        EXPECT_EQ(driver.getDeviceInformation().modelName, "kwM3800-25xne");
    } else {
        // Under the control method, the unexpected kind is reported with a broken-pipe code,
        // matching the -EPIPE the callback returns in QueryStatuses.
        EXPECT_EQ(errorTextOf([&] { driver.getDeviceInformation(); }),
                  prefix + " (record of unexpected kind): Broken pipe");
    }
}

// Requests interrupted by a signal are repeated by the operating-system seam.
TEST_P(CameraDriverTest, InterruptedRequestsAreRepeated)
{
    auto &node = install();
    // One interruption is armed before the constructor, so the version query made while opening
    // must be repeated.
    node.interruptRequests(1);
    CameraDriver driver(Path);
    EXPECT_EQ(driver.getInterfaceVersion().major, 1);

    std::vector<uint8_t> data{1, 2, 3, 4};
    std::vector<uint8_t> back(4);
    using Operation = std::function<void()>;
    // Each operation runs with exactly one interruption armed, covering every request kind the
    // driver sends.
    const std::pair<const char *, Operation> operations[] = {
        {"version", [&] { EXPECT_EQ(driver.getInterfaceVersion().minor, 1); }},
        {"device information", [&] { EXPECT_EQ(driver.getDeviceInformation().modelName, "kwM3800-25xne"); }},
        {"CSI information", [&] { EXPECT_EQ(driver.getCsiConfiguration().laneCount, 4u); }},
        {"write", [&] { driver.writeRegister(0x0600, data.data(), 4); }},
        {"read", [&] { driver.readRegister(0x0600, back.data(), 4); }},
    };
    for (const auto &[name, operation] : operations) {
        const std::size_t interrupted = node.interruptedRequestCount();
        node.interruptRequests(1);
        EXPECT_NO_THROW(operation()) << name;
        // The counter rising by exactly one shows the interruption hit this operation and the
        // repeated request then succeeded.
        EXPECT_EQ(node.interruptedRequestCount(), interrupted + 1) << name;
    }
    // Equal read-back shows that the repeated write and the repeated read both carried their data.
    EXPECT_EQ(back, data);
    // Each transfer reached the microcontroller once.
    EXPECT_EQ(node.transferCount(), 2u);
}

TEST_P(CameraDriverTest, CsiConfigurationDoublesTheLinkFrequency)
{
    // With a link frequency of 500000000, the driver reports a laneDataRate of 1000000000, twice
    // the configured value.
    config_.driver.linkFrequency = 500000000;
    config_.driver.dataLanes = 2;
    config_.driver.laneMap[0] = 1;
    config_.driver.laneMap[1] = 2;
    // Only two lanes are configured, so the third map entry is not passed on. Entries beyond
    // laneCount come back 0.
    config_.driver.laneMap[2] = 9;
    install();
    auto csi = CameraDriver(Path).getCsiConfiguration();
    EXPECT_EQ(csi.laneDataRate, 1000000000u);
    EXPECT_EQ(csi.laneCount, 2u);
    EXPECT_EQ(std::vector<uint32_t>(csi.laneAssignment, csi.laneAssignment + 4), (std::vector<uint32_t>{1, 2, 0, 0}));
    EXPECT_EQ(csi.reserved, 0u);
}

TEST_P(CameraDriverTest, RefusesLaneCountsOutsideOneToFour)
{
    // Five lanes do not stop the driver from opening. The refusal comes when the CSI configuration
    // is requested, as EINVAL in the generic category.
    config_.driver.dataLanes = 5;
    install();
    CameraDriver driver(Path);
    try {
        driver.getCsiConfiguration();
        ADD_FAILURE() << "5 lanes accepted";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), EINVAL);
        EXPECT_EQ(error.code().category(), std::generic_category());
        EXPECT_NE(std::string(error.what()).find("Invalid number of data lanes (5) configured"), std::string::npos);
    }
    // A failing CSI query is reported the same way, with a lane count of 0, which is also outside
    // one to four.
    node_->setCsiInformationFails(true);
    EXPECT_NE(errorTextOf([&] { driver.getCsiConfiguration(); }).find("Invalid number of data lanes (0) configured"),
              std::string::npos);
}

TEST_P(CameraDriverTest, RegisterTransfersReachTheMicrocontroller)
{
    auto &node = install();
    CameraDriver driver(Path);
    // 256 bytes is the largest transfer accepted; 257 is refused in
    // OversizedTransfersAreRefusedBeforeTheDriver.
    std::vector<uint8_t> data(256);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    driver.writeRegister(0x0600, data.data(), 256);
    EXPECT_EQ(node.microcontroller().memory(0x0600, 256), data);

    std::vector<uint8_t> back(256);
    driver.readRegister(0x0600, back.data(), 256);
    EXPECT_EQ(back, data);

    // The transfers are recorded in order, and there are exactly two, so neither call was split.
    std::vector<sim::DriverTransfer> transfers = node.transfers();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0].direction, sim::DriverTransfer::Write);
    EXPECT_EQ(transfers[1].direction, sim::DriverTransfer::Read);
    EXPECT_EQ(transfers[1].address, 0x0600);
    EXPECT_EQ(transfers[1].length, 256u);
}

TEST_P(CameraDriverTest, OversizedTransfersAreRefusedBeforeTheDriver)
{
    auto &node = install();
    CameraDriver driver(Path);
    std::vector<uint8_t> data(257);
    // Both directions are refused with the same text before any request is sent, so transferCount
    // stays 0.
    EXPECT_EQ(errorTextOf([&] { driver.readRegister(0, data.data(), 257); }), "Illegal transfer size requested");
    EXPECT_EQ(errorTextOf([&] { driver.writeRegister(0, data.data(), 257); }), "Illegal transfer size requested");
    EXPECT_EQ(node.transferCount(), 0u);
}

TEST_P(CameraDriverTest, EmptyReadStillAsksTheDriver)
{
    auto &node = install();
    CameraDriver driver(Path);
    uint8_t unused = 0x55;
    // A zero-length read still sends one request to the node but leaves the buffer untouched.
    driver.readRegister(0x10, &unused, 0);
    EXPECT_EQ(unused, 0x55);
    EXPECT_EQ(node.transferCount(), 1u);
}

TEST_P(CameraDriverTest, ShortReadIsAnError)
{
    // The node delivers at most 4 bytes per read, so an 8-byte read comes back short and the error
    // names both counts.
    install().setReadDeliveryLimit(4);
    CameraDriver driver(Path);
    uint8_t data[8] = {};
    const std::string prefix =
        isNative(GetParam()) ? "ioctl(VELTRA_IOC_READ_REGISTER) failed: " : "read(): receive() failed: ";
    EXPECT_EQ(errorTextOf([&] { driver.readRegister(0, data, 8); }),
              prefix + "Read incomplete - requested bytes (8) != received bytes (4)");
}

TEST_P(CameraDriverTest, FailedTransfersNameTheirRequest)
{
    // Every transfer from the first on fails with EIO.
    install().injectTransferFailure(0, SIZE_MAX, EIO);
    CameraDriver driver(Path);
    uint8_t data[4] = {};
    const bool native = isNative(GetParam());
    // Under the control method, read and write both fail at the send() step and share one text.
    // The native method names the request that failed.
    EXPECT_EQ(errorTextOf([&] { driver.readRegister(0, data, 4); }),
              std::string(native ? "ioctl(VELTRA_IOC_READ_REGISTER) failed: " : "send(): ioctl() failed: ") +
                  "Input/output error");
    EXPECT_EQ(errorTextOf([&] { driver.writeRegister(0, data, 4); }),
              std::string(native ? "ioctl(VELTRA_IOC_WRITE_REGISTER) failed: " : "send(): ioctl() failed: ") +
                  "Input/output error");
}

// The suite is instantiated once per access method, and paramName gives each instance a readable
// name.
INSTANTIATE_TEST_SUITE_P(AccessMethods, CameraDriverTest, test::bothAccessMethods(), test::paramName);

// scopedOs_ is declared after os_, so it is built with a ready os_ and destroyed before it.
class CameraDriverOpenTest : public ::testing::Test {
protected:
    sim::SimulatedOs os_;
    platform::ScopedOs scopedOs_{os_};
};

TEST_F(CameraDriverOpenTest, MissingNodeIsASystemError)
{
    try {
        // No device was added, so opening fails with ENOENT. rfind at position 0 checks that the
        // message begins with the path text.
        CameraDriver driver("/dev/veltra-camera9");
        ADD_FAILURE() << "opened a missing node";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(std::string(error.what()).rfind("Could not open camara device /dev/veltra-camera9", 0), 0u);
    }
}

TEST_F(CameraDriverOpenTest, UnwrittenNativeVersionWordIsRefused)
{
    auto node = sim::makeSimulatedCamera();
    // When the version word is left unwritten, the driver takes whatever value the node holds,
    // refuses it as a mismatch and closes the node.
    node->setVersionWordUnwritten(true);
    os_.addDevice("/dev/cam", node);
    EXPECT_EQ(errorTextOf([] { CameraDriver driver("/dev/cam"); }),
              "Veltra Interface version mismatch: expected: 1.1, got: 57005.48879");
    EXPECT_EQ(os_.openDescriptorCount(), 0u);
}

// A node that answers the native version request with 0.0 is driven through
// the private controls.
TEST_F(CameraDriverOpenTest, NativeVersionZeroChoosesTheControls)
{
    sim::SimulatedCameraConfig config;
    config.driver.accessMethod = sim::CameraAccessMethod::ExtendedControls;
    config.driver.nativeVersionAnswersZero = true;
    os_.addDevice("/dev/cam", sim::makeSimulatedCamera(config));
    CameraDriver driver("/dev/cam");
    // Both the version and the device information come through the controls here.
    EXPECT_EQ(driver.getInterfaceVersion().major, 1);
    EXPECT_EQ(driver.getDeviceInformation().modelName, "kwM3800-25xne");
}

TEST_F(CameraDriverOpenTest, QueryStatuses)
{
    sim::SimulatedCameraConfig config;
    config.driver.accessMethod = sim::CameraAccessMethod::ExtendedControls;
    auto node = sim::makeSimulatedCamera(config);
    os_.addDevice("/dev/cam", node);
    // The node is opened through platform::os() directly, bypassing CameraDriver, so the callback
    // tables can be called on the raw descriptor.
    int fd = platform::os().open("/dev/cam", 0);
    ASSERT_GE(fd, 0);

    veltra_device_information information{};
    node->setKindTag(0x12345678);
    // The control callback fills the record before returning -EPIPE for the wrong kind, as the
    // fields checked below show.
    EXPECT_EQ(ExtControlDriverCallbacks.deviceInformation(fd, &information), -EPIPE);
    EXPECT_EQ(information.kindTag, 0x12345678u);
    EXPECT_STREQ(information.modelName, "kwM3800-25xne");

    // Both tables return -EINVAL when any one output pointer is null, including either of the two
    // version pointers.
    for (const auto *callbacks : {&NativeIoctlDriverCallbacks, &ExtControlDriverCallbacks}) {
        unsigned short major = 0;
        EXPECT_EQ(callbacks->version(fd, &major, nullptr), -EINVAL);
        EXPECT_EQ(callbacks->version(fd, nullptr, &major), -EINVAL);
        EXPECT_EQ(callbacks->deviceInformation(fd, nullptr), -EINVAL);
        EXPECT_EQ(callbacks->csiInformation(fd, nullptr), -EINVAL);
    }
    // The native requests are unknown to a node of the control method.
    veltra_csi_information csi{};
    EXPECT_EQ(NativeIoctlDriverCallbacks.csiInformation(fd, &csi), -ENOTTY);
    // None of these queries counted as a register transfer to the microcontroller.
    EXPECT_EQ(node->transferCount(), 0u);
    platform::os().close(fd);
}

} // namespace
} // namespace mcm
