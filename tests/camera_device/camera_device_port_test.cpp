/*
 * Tests CameraDevicePort, the GenTL remote-device port, over a recording camera whose bootstrap
 * registers live in a memory bridge. Each test builds the port through the fixture, usually opens
 * it, and then drives it only through ReadPort, WritePort and the info queries. Meanwhile the
 * RecordingCamera records module calls, injects failures and supplies the values the camera
 * reports. Reads at kDescriptionAddress are served from the embedded description document, and
 * other addresses go to the feature register map. Tests that start acquisition depend on a
 * background refresh, so they poll with Eventually and stop acquisition before they end.
 */
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/port/camera_device_port.h"
#include "data/embedded_documents.h"
#include "gentl/framework/device_info.h"
#include "gentl/gentl_api.h"
#include "tests/camera_device/memory_abrm_device.h"
#include "tests/camera_device/recording_camera.h"
#include "tests/camera_device/register_set_fixture.h"
#include "tests/camera_mcu/memory_bridge.h"
#include "tests/capture/board_fixture.h"

namespace {

using camera_device_testing::RecordingCamera;
using camera_device_testing::ValueAddress;
using testing_support::CoreLogCapture;
using vellog_0_1_2::vellog::LoggerLevel;
using namespace std::chrono_literals;

// Base of the description window; the URL test expects it to appear as lowercase hex, c0000000,
// inside the published URL.
constexpr uint64_t kDescriptionAddress = 0xC0000000;
constexpr uint32_t kOff = 0;
constexpr uint32_t kContinuous = 2;
constexpr uint32_t kTungsten2800K = 3;
// Long enough to show a hang, never a measured duration.
constexpr auto kPatience = 5s;

// Throws instead of returning null, so every test that compares against the document fails loudly
// when it is not embedded.
const EmbeddedDocument &Description()
{
    const EmbeddedDocument *document = FindEmbeddedDocument("genicam.xml");
    if (document == nullptr)
        throw std::runtime_error("No camera description is embedded");
    return *document;
}

// Polls until `condition` holds; false when it still does not after kPatience.
template <typename Condition>
bool Eventually(Condition condition)
{
    // The condition is tested before the deadline, so one that is already true returns at once
    // without sleeping; a false one is retried every 10 ms until the deadline has passed.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string InfoText(int32_t status, const std::vector<char> &buffer)
{
    // On success the buffer is read as null-terminated text; on failure the status number is
    // returned instead, so a failed EXPECT shows which error came back.
    return status == GC_ERR_SUCCESS ? std::string(buffer.data()) : "status " + std::to_string(status);
}

// A remote-device port over a recording camera whose bootstrap registers lie
// in memory.
class CameraDevicePortTest : public ::testing::Test {
protected:
    CameraDevicePortTest()
    {
        // Makes the camera's bootstrap block a memory device over bridge_, so register accesses
        // that reach it land in that memory.
        camera_.Module().makeAbrmDevice = [this] { return camera_device_testing::MakeMemoryAbrmDevice(bridge_); };
    }
    ~CameraDevicePortTest() override
    {
        // Closing here, before the members are destroyed, ends any refresh the port runs while
        // camera_ and bridge_ still exist.
        if (port_)
            port_->Close();
    }

    // Builds the port without opening it, for tests that need the not-initialized answers or a
    // failing Open.
    void MakePort(uint32_t accessStatus = DEVICE_ACCESS_STATUS_OPEN_READWRITE)
    {
        auto deviceInfo =
            std::make_shared<CDefaultDeviceInfo>("Veltra XELO (17)", "Veltra", "XELO", "Custom", "XELO (17)", 0, 5,
                                                 "XELO MIPI", "Veltra", "17", "Unknown", "");
        // The port shares the recorder's camera, so the module calls it makes show up in
        // camera_.Recorder().
        port_ = std::make_unique<CameraDevicePort>(camera_.SharedCamera(), deviceInfo, accessStatus);
    }
    void OpenPort(uint32_t accessStatus = DEVICE_ACCESS_STATUS_OPEN_READWRITE)
    {
        MakePort(accessStatus);
        ASSERT_EQ(port_->Open(), GC_ERR_SUCCESS);
    }

    // The port takes the size by pointer; these helpers pass a local copy and drop whatever the
    // port changes it to.
    int32_t Read(uint64_t address, void *buffer, size_t size) { return port_->ReadPort(address, buffer, &size); }
    int32_t Write(uint64_t address, const void *buffer, size_t size)
    {
        return port_->WritePort(address, buffer, &size);
    }
    int32_t Write32(uint64_t address, uint32_t value) { return Write(address, &value, sizeof value); }
    int32_t WriteValue(Feature feature, uint32_t value) { return Write32(ValueAddress(feature), value); }
    uint32_t ReadValue(Feature feature)
    {
        uint32_t value = 0;
        // A failed read is reported here, and 0 is returned in its place.
        EXPECT_EQ(Read(ValueAddress(feature), &value, sizeof value), GC_ERR_SUCCESS);
        return value;
    }
    std::vector<uint8_t> ReadDescription(uint64_t offset, size_t size)
    {
        std::vector<uint8_t> bytes(size);
        // Offsets are relative to the start of the description window.
        EXPECT_EQ(Read(kDescriptionAddress + offset, bytes.data(), size), GC_ERR_SUCCESS);
        return bytes;
    }

    std::string PortInfoText(int32_t command)
    {
        std::vector<char> buffer(256);
        size_t size = buffer.size();
        int32_t type = 0;
        return InfoText(port_->GetPortInfo(command, &type, buffer.data(), &size), buffer);
    }
    bool PortInfoFlag(int32_t command)
    {
        // Seeded non-zero, so a query that succeeded without writing the flag would read as true
        // and fail the big-endian check.
        uint8_t flag = 0xAA;
        size_t size = sizeof flag;
        int32_t type = 0;
        EXPECT_EQ(port_->GetPortInfo(command, &type, &flag, &size), GC_ERR_SUCCESS);
        return flag != 0;
    }
    std::string UrlInfoText(int32_t command)
    {
        std::vector<char> buffer(256);
        size_t size = buffer.size();
        int32_t type = 0;
        return InfoText(port_->GetPortURLInfo(0, command, &type, buffer.data(), &size), buffer);
    }

    // Starts acquisition through the port; the camera's read-backs must be
    // set before, as the refresh thread reads them from then on.
    void StartAcquisition() { ASSERT_EQ(WriteValue(Feature::AcquisitionStart, 1), GC_ERR_SUCCESS); }
    void StopAcquisition() { ASSERT_EQ(WriteValue(Feature::AcquisitionStop, 1), GC_ERR_SUCCESS); }

    // Declared first, so it is destroyed last, after port_ and camera_ that use it.
    std::shared_ptr<mcm::test::MemoryBridge> bridge_ = std::make_shared<mcm::test::MemoryBridge>();
    RecordingCamera camera_;
    std::unique_ptr<CameraDevicePort> port_;
};

TEST_F(CameraDevicePortTest, DescribesItselfAsTheDevicesLittleEndianPort)
{
    OpenPort();

    EXPECT_EQ(PortInfoText(PORT_INFO_ID), "Veltra XELO Device Port");
    EXPECT_EQ(PortInfoText(PORT_INFO_MODULE), "Device");
    EXPECT_EQ(PortInfoText(PORT_INFO_PORTNAME), "Device");
    EXPECT_EQ(PortInfoText(PORT_INFO_VENDOR), "Veltra");
    EXPECT_EQ(PortInfoText(PORT_INFO_MODEL), "XELO");
    EXPECT_EQ(PortInfoText(PORT_INFO_VERSION), "2.1.0");
    EXPECT_EQ(PortInfoText(PORT_INFO_TLTYPE), "Custom");
    EXPECT_TRUE(PortInfoFlag(PORT_INFO_LITTLE_ENDIAN));
    EXPECT_FALSE(PortInfoFlag(PORT_INFO_BIG_ENDIAN));
}

TEST_F(CameraDevicePortTest, PublishesTheDescriptionUnderOneUrl)
{
    OpenPort();

    uint32_t count = 0;
    ASSERT_EQ(port_->GetNumPortURLs(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    std::ostringstream url;
    // The URL carries the window base and the document size, both in hex, separated by semicolons.
    url << "local:///RemoteDevice.xml;c0000000;" << std::hex << Description().size;
    EXPECT_EQ(UrlInfoText(URL_INFO_URL), url.str());
    EXPECT_EQ(UrlInfoText(URL_INFO_FILE_SHA1_HASH), Description().sha1);
}

TEST_F(CameraDevicePortTest, DescriptionWindowServesTheDocumentAndIgnoresWrites)
{
    OpenPort();
    const EmbeddedDocument &document = Description();
    const std::vector<uint8_t> whole(document.bytes, document.bytes + document.size);
    // At least 150 bytes are needed for the 50-byte slice at offset 100 below.
    ASSERT_GE(whole.size(), 150u);

    EXPECT_EQ(ReadDescription(0, whole.size()), whole);
    EXPECT_EQ(ReadDescription(100, 50), std::vector<uint8_t>(whole.begin() + 100, whole.begin() + 150));

    const std::vector<uint8_t> junk(16, 0x5A);
    // A write into the window reports success but changes nothing, as the following full read
    // shows.
    EXPECT_EQ(Write(kDescriptionAddress, junk.data(), junk.size()), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadDescription(0, whole.size()), whole);

    // A read past the document's end is the register map's to refuse.
    std::vector<uint8_t> beyond(whole.size() + 8);
    EXPECT_THROW(Read(kDescriptionAddress, beyond.data(), beyond.size()), std::out_of_range);
}

TEST_F(CameraDevicePortTest, AddressesOutsideTheWindowReachTheFeatureMap)
{
    OpenPort();
    uint32_t value = 0xAAAAAAAA;

    // A zero-size read succeeds without touching the buffer, which keeps its 0xAAAAAAAA seed.
    EXPECT_EQ(Read(ValueAddress(Feature::ExposureTime), &value, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 0xAAAAAAAAu);
    EXPECT_EQ(WriteValue(Feature::ExposureTime, 1234), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadValue(Feature::ExposureTime), 1234u);

    // Drains the calls recorded so far, so the next Take sees only what the write below caused.
    camera_.Recorder().Take();
    // A write at 0xFFFFFFF0 is expected to reach the camera module as exactly one DeviceReset
    // call.
    EXPECT_EQ(Write32(0xFFFFFFF0, 1), GC_ERR_SUCCESS);
    EXPECT_EQ(camera_.Recorder().Take(), std::vector<std::string>{"module.DeviceReset()"});
}

TEST_F(CameraDevicePortTest, RefusesAccessesOutsideItsRules)
{
    MakePort();
    uint32_t value = 0;
    size_t size = sizeof value;
    // Before Open, both directions answer GC_ERR_NOT_INITIALIZED.
    EXPECT_EQ(port_->ReadPort(ValueAddress(Feature::ExposureTime), &value, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(port_->WritePort(ValueAddress(Feature::ExposureTime), &value, &size), GC_ERR_NOT_INITIALIZED);

    ASSERT_EQ(port_->Open(), GC_ERR_SUCCESS);
    // A null size pointer is refused as an invalid parameter in both directions.
    EXPECT_EQ(port_->ReadPort(ValueAddress(Feature::ExposureTime), &value, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(port_->WritePort(ValueAddress(Feature::ExposureTime), &value, nullptr), GC_ERR_INVALID_PARAMETER);
    // The feature map ends at 0xFFFFFFFC.
    EXPECT_EQ(Read(0xFFFFFFFC, &value, 4), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Write(0xFFFFFFFC, &value, 4), GC_ERR_INVALID_PARAMETER);
    uint8_t wide[8] = {};
    // Eight bytes at 0xFFFFFFF8 run past the map's end, and an address above 32 bits is refused as
    // well.
    EXPECT_EQ(Read(0xFFFFFFF8, wide, sizeof wide), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Read(0x1FFFFFFF0, &value, 4), GC_ERR_INVALID_PARAMETER);

    // Close returns the port to the not-initialized state it had before Open.
    port_->Close();
    EXPECT_EQ(Read(ValueAddress(Feature::ExposureTime), &value, 4), GC_ERR_NOT_INITIALIZED);
}

TEST_F(CameraDevicePortTest, RefusedRegisterAccessIsLoggedAndLeavesThePortUsable)
{
    OpenPort();
    CoreLogCapture log;

    // The camera below the port refuses a value of 1; the port answers GC_ERR_ERROR and logs the
    // device path, register address, size and error code.
    EXPECT_EQ(WriteValue(Feature::ExposureTime, 1), GC_ERR_ERROR);
    EXPECT_TRUE(log.contains(LoggerLevel::Error, std::string(RecordingCamera::CaptureDevicePath) +
                                                     ": Write register 0x100005e0 with size 4 failed. Error 0x8002"));

    // The bootstrap block refuses reads outside its registers.
    uint32_t value = 0;
    EXPECT_EQ(Read(0x84, &value, 4), GC_ERR_ERROR);
    EXPECT_TRUE(log.contains(LoggerLevel::Error, std::string(RecordingCamera::CaptureDevicePath) +
                                                     ": Read register 0x84 with size 4 failed. Error 0x8003"));

    // A valid exposure write afterwards succeeds, which shows that the earlier refusals left the
    // port working.
    EXPECT_EQ(WriteValue(Feature::ExposureTime, 5000), GC_ERR_SUCCESS);
}

// One device access status, and whether reads and writes through the port should succeed under it.
struct AccessCase {
    uint32_t status;
    bool reads;
    bool writes;
};

class CameraDevicePortAccessTest : public CameraDevicePortTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(CameraDevicePortAccessTest, DeviceAccessStatusDecidesReadsAndWrites)
{
    OpenPort(GetParam().status);
    uint32_t value = 0;

    // Refused accesses answer GC_ERR_ACCESS_DENIED, and the description window follows the same
    // read rule as the feature map.
    EXPECT_EQ(Read(ValueAddress(Feature::ExposureTime), &value, 4),
              GetParam().reads ? GC_ERR_SUCCESS : GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(WriteValue(Feature::ExposureTime, 5000), GetParam().writes ? GC_ERR_SUCCESS : GC_ERR_ACCESS_DENIED);
    std::vector<uint8_t> head(16);
    EXPECT_EQ(Read(kDescriptionAddress, head.data(), head.size()),
              GetParam().reads ? GC_ERR_SUCCESS : GC_ERR_ACCESS_DENIED);
}

// Reads are expected under every status except NOACCESS; writes are expected only under READWRITE,
// OPEN_READWRITE and the raw value 7.
INSTANTIATE_TEST_SUITE_P(Statuses, CameraDevicePortAccessTest,
                         ::testing::Values(AccessCase{DEVICE_ACCESS_STATUS_UNKNOWN, true, false},
                                           AccessCase{DEVICE_ACCESS_STATUS_READWRITE, true, true},
                                           AccessCase{DEVICE_ACCESS_STATUS_READONLY, true, false},
                                           AccessCase{DEVICE_ACCESS_STATUS_NOACCESS, false, false},
                                           AccessCase{DEVICE_ACCESS_STATUS_BUSY, true, false},
                                           AccessCase{DEVICE_ACCESS_STATUS_OPEN_READWRITE, true, true},
                                           AccessCase{DEVICE_ACCESS_STATUS_OPEN_READONLY, true, false},
                                           AccessCase{7, true, true}));

TEST_F(CameraDevicePortTest, FailedOpenLeavesThePortClosed)
{
    MakePort();
    // Makes the firmware version query throw, so Open fails partway through.
    camera_.Recorder().FailOn("module.GetMcuFirmwareVersion", std::runtime_error("no answer"));

    // Open lets the exception through instead of turning it into a status, and the read below
    // shows the port did not stay open.
    EXPECT_THROW(port_->Open(), std::runtime_error);

    uint32_t value = 0;
    EXPECT_EQ(Read(ValueAddress(Feature::ExposureTime), &value, 4), GC_ERR_NOT_INITIALIZED);
}

TEST_F(CameraDevicePortTest, ExposureTimeFollowsTheCameraWhileAcquiring)
{
    OpenPort();
    // With ExposureAuto continuous, the refresh copies the camera's current exposure into the
    // ExposureTime register while acquisition runs.
    ASSERT_EQ(WriteValue(Feature::ExposureAuto, kContinuous), GC_ERR_SUCCESS);

    // Each value is set before its own start, which shows that every new acquisition picks up the
    // camera's current value instead of keeping the first.
    for (uint32_t present : {4321u, 8765u}) {
        camera_.Module().currentExposureTime = present;
        StartAcquisition();
        EXPECT_TRUE(Eventually([&] { return ReadValue(Feature::ExposureTime) == present; })) << present;
        StopAcquisition();
    }

    // Stopped: the last value stays, whatever the camera reports.
    camera_.Module().currentExposureTime = 1111;
    std::this_thread::sleep_for(1200ms); // more than two refresh periods
    EXPECT_EQ(ReadValue(Feature::ExposureTime), 8765u);
}

TEST_F(CameraDevicePortTest, BalanceRatiosFollowTheCameraUnderALightSourcePreset)
{
    OpenPort();
    // Automatic white balance is off and a light-source preset is chosen; the test expects the
    // refresh to copy the camera's balance ratios in this state.
    ASSERT_EQ(WriteValue(Feature::BalanceWhiteAuto, kOff), GC_ERR_SUCCESS);
    ASSERT_EQ(WriteValue(Feature::LightSourcePreset, kTungsten2800K), GC_ERR_SUCCESS);
    camera_.Module().currentBalanceRatioRed = 1.5;
    camera_.Module().currentBalanceRatioGreen = 1.0;
    camera_.Module().currentBalanceRatioBlue = 2.25;

    StartAcquisition();

    // The registers hold each ratio times 4096: 1.5 gives 6144, 1.0 gives 4096 and 2.25 gives
    // 9216.
    EXPECT_TRUE(Eventually([&] {
        return ReadValue(Feature::BalanceRatioRed) == 6144 && ReadValue(Feature::BalanceRatioGreen) == 4096 &&
               ReadValue(Feature::BalanceRatioBlue) == 9216;
    }));
    StopAcquisition();
}

TEST_F(CameraDevicePortTest, AFailedRefreshIsLoggedAndTheNextOneRuns)
{
    OpenPort();
    ASSERT_EQ(WriteValue(Feature::ExposureAuto, kContinuous), GC_ERR_SUCCESS);
    CoreLogCapture log;
    const std::string device = std::string(RecordingCamera::CaptureDevicePath) + ": ";

    // A std::exception thrown by the exposure read-back is logged as a warning that includes its
    // message.
    camera_.Recorder().FailOn("module.GetCurrentExposureTime_us", std::runtime_error("bus fault"));
    StartAcquisition();
    EXPECT_TRUE(Eventually([&] {
        return log.contains(LoggerLevel::Warning, device + "Exception occurred while calling trig_update: bus fault");
    }));
    StopAcquisition();

    // Throwing an int instead gives the unknown-exception warning, since an int carries no
    // message.
    camera_.Recorder().FailOn("module.GetCurrentExposureTime_us", 42);
    StartAcquisition();
    EXPECT_TRUE(Eventually([&] {
        return log.contains(LoggerLevel::Warning, device + "Unknown exception occurred while calling trig_update");
    }));
    StopAcquisition();

    // Heal removes the injected failure, and the read-back of 3333 shows that the refresh runs
    // normally again after the two failures.
    camera_.Recorder().Heal("module.GetCurrentExposureTime_us");
    camera_.Module().currentExposureTime = 3333;
    StartAcquisition();
    EXPECT_TRUE(Eventually([&] { return ReadValue(Feature::ExposureTime) == 3333; }));
    StopAcquisition();
}

// A refresh held inside the camera's exposure read-back until released.
class HeldRefresh {
public:
    // The callback holds its own shared pointer, so the object stays alive while the refresh
    // thread uses it; it marks entry, wakes any waiter and blocks until Release.
    static std::function<void()> ReadBack(const std::shared_ptr<HeldRefresh> &held)
    {
        return [held] {
            std::unique_lock<std::mutex> lock(held->mutex_);
            held->entered_ = true;
            held->changed_.notify_all();
            held->changed_.wait(lock, [&] { return held->released_; });
        };
    }
    bool WaitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits at most kPatience; false means the refresh never reached the read-back.
        return changed_.wait_for(lock, kPatience, [this] { return entered_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is set under the mutex before notifying, so the blocked callback cannot miss
        // the wake-up.
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Set by the refresh thread once it is inside the callback; released_ is what lets that thread
    // return.
    bool entered_ = false;
    bool released_ = false;
};

TEST_F(CameraDevicePortTest, CloseWaitsForARunningRefresh)
{
    OpenPort();
    ASSERT_EQ(WriteValue(Feature::ExposureAuto, kContinuous), GC_ERR_SUCCESS);
    const auto refresh = std::make_shared<HeldRefresh>();
    camera_.Module().beforeExposureReadBack = HeldRefresh::ReadBack(refresh);
    // Whatever fails below, the refresh is let go before the port closes.
    const std::shared_ptr<void> releaseOnExit(nullptr, [refresh](void *) { refresh->Release(); });
    // The shared_ptr above, built from nullptr with a deleter, still calls the deleter when it is
    // destroyed, so Release runs on any exit from the test body, before the fixture's destructor
    // closes the port.
    StartAcquisition();
    ASSERT_TRUE(refresh->WaitUntilEntered());

    // Close runs on another thread because it is expected to block while the refresh is held.
    auto closing = std::async(std::launch::async, [this] { return port_->Close(); });
    // The refresh holds the port: Close cannot finish before it does.
    EXPECT_EQ(closing.wait_for(100ms), std::future_status::timeout);
    refresh->Release();

    ASSERT_EQ(closing.wait_for(kPatience), std::future_status::ready);
    // Once the refresh is released, Close completes with success and the port answers reads as not
    // initialized.
    EXPECT_EQ(closing.get(), GC_ERR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(Read(ValueAddress(Feature::ExposureTime), &value, 4), GC_ERR_NOT_INITIALIZED);
}

} // namespace
