// On a board with two cameras, the log lines about a camera or its stream
// say which camera they concern.

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/loaded_producer.h"

namespace consumer_test {
namespace {

constexpr size_t kBuffers = 2;

// The texts of the lines of one logger in a plain log.
std::vector<std::string> TextsOf(const std::string &log, const std::string &loggerName)
{
    const std::string marker = " " + loggerName + "] ";
    std::vector<std::string> texts;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find(marker); at != std::string::npos)
            texts.push_back(line.substr(at + marker.size()));
    return texts;
}

// The device each text names ("<device>: ..."); fails for a text that names
// none.
std::set<std::string> DevicesNamedBy(const std::vector<std::string> &texts)
{
    std::set<std::string> devices;
    for (const std::string &text : texts) {
        const size_t end = text.find(": ");
        if (text.rfind("/dev/", 0) != 0 || end == std::string::npos) {
            ADD_FAILURE() << "names no device: " << text;
            continue;
        }
        devices.insert(text.substr(0, end));
    }
    return devices;
}

// Both cameras of the default board, with the library's log at Debug on
// standard error, which goes to a file while the test runs.
class DeviceLogTest : public OpenSystemTest {
protected:
    DeviceLogTest() : OpenSystemTest(SimulatedBoardProducer(2)) {}

    void SetUp() override
    {
        ::setenv("LOGLEVEL", "Debug", 1);
        ::setenv("LOGSTREAM", "STDERR", 1);
        savedStandardError_ = ::dup(STDERR_FILENO);
        const int file = ::mkstemp(logPath_);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::dup2(file, STDERR_FILENO), STDERR_FILENO);
        ::close(file);
        OpenSystemTest::SetUp();
    }

    // The log so far; standard error is back from here on.
    std::string TakeLog()
    {
        ::fflush(stderr);
        ::dup2(savedStandardError_, STDERR_FILENO);
        ::close(savedStandardError_);
        std::ifstream file(logPath_);
        std::ostringstream text;
        text << file.rdbuf();
        ::unlink(logPath_);
        return text.str();
    }

    // Opens the camera and its stream, queues buffers, starts and stops the
    // stream's acquisition.
    void Stream(IF_HANDLE hIface, uint32_t index)
    {
        const std::string deviceID =
            QueryText([&](char *text, size_t *size) { return gentl_.IFGetDeviceID(hIface, index, text, size); });
        DEV_HANDLE hDevice = OpenDevice(hIface, deviceID.c_str());
        DS_HANDLE hStream = OpenStream(hDevice);
        const uint64_t payloadSize = StreamInfoNumber(hStream, STREAM_INFO_PAYLOAD_SIZE);
        for (size_t i = 0; i < kBuffers; ++i) {
            BUFFER_HANDLE hBuffer = nullptr;
            ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream, payloadSize, nullptr, &hBuffer), GC_ERR_SUCCESS);
            ASSERT_EQ(gentl_.DSQueueBuffer(hStream, hBuffer), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(gentl_.DSStartAcquisition(hStream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSStopAcquisition(hStream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    }

private:
    char logPath_[32] = "/tmp/device-log-test-XXXXXX";
    int savedStandardError_ = -1;
};

TEST_F(DeviceLogTest, TheCameraModuleAndTheStreamNameTheirCamera)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    uint32_t devices = 0;
    ASSERT_EQ(gentl_.IFGetNumDevices(hIface, &devices), GC_ERR_SUCCESS);
    ASSERT_EQ(devices, 2u);
    Stream(hIface, 0);
    Stream(hIface, 1);
    const std::string log = TakeLog();

    const std::vector<std::string> moduleLines = TextsOf(log, "GenTLProducer::CameraModule");
    ASSERT_FALSE(moduleLines.empty()) << log;
    EXPECT_EQ(DevicesNamedBy(moduleLines).size(), 2u) << "each camera module names its own camera";

    std::vector<std::string> streamLines;
    for (const std::string &text : TextsOf(log, "GenTLProducer::Core"))
        if (text.find("Queue") != std::string::npos)
            streamLines.push_back(text);
    ASSERT_FALSE(streamLines.empty()) << log;
    EXPECT_EQ(DevicesNamedBy(streamLines).size(), 2u) << "each stream names its own camera";
}

} // namespace
} // namespace consumer_test
