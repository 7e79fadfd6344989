// The simulated-board library driven through the C interface as a consumer
// drives it: the camera's device opened over the simulated board's camera
// module, its remote-device port with the camera's description and feature
// registers, images of the simulated capture node delivered into the
// consumer's buffers, the device closed under its stream, AcquisitionStart
// withdrawn after an overheat, and the DeviceLost event of a device reset.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <linux/videodev2.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/frame_pattern.h"
#include "tests/consumer/port_document.h"
#include "tests/consumer/simulated_board_fixture.h"

namespace consumer_test {
namespace {

constexpr const char *kSimulatedFirmwareVersion = "p=xelo/s=r/v=2.3/h=sim";

// Registers of the remote-device port.
constexpr uint64_t kVendorNameRegister = 0x004;
constexpr uint64_t kModelNameRegister = 0x044;
constexpr uint64_t kSerialNumberRegister = 0x144;
constexpr uint64_t kFirmwareVersionRegister = 0x10000060;
constexpr uint64_t kDeviceResetRegister = 0xFFFFFFF0;
constexpr uint64_t kOverheatRegister = 0x10001C78;
constexpr uint64_t kAcquisitionStartAvailableRegister = 0x10000038;
constexpr uint64_t kBeyondLastRegister = 0xFFFFFFFC;
// The board's capture nodes deliver at most 4096 pixels a line.
constexpr uint32_t kStartupWidth = 4096;

// Registers of the device's own port.
constexpr uint64_t kEventSelectorRegister = 0x9A0;
constexpr uint64_t kEventNotificationRegister = 0x9A4;
constexpr uint32_t kDeviceLostSelector = 0;
constexpr uint32_t kNotificationOff = 0;
constexpr uint32_t kNotificationOn = 1;
constexpr uint32_t kNotificationOnce = 2;
constexpr int32_t kDeviceLostEventID = 0x1234;

constexpr uint32_t kYuv422PixelFormat = 0x02100032;

// Register of the stream's port: frames lost for want of a queued buffer.
constexpr uint64_t kUnderrunCountRegister = 0xA10;

size_t EntriesOf(const std::string &directory)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

size_t ThreadCount()
{
    return EntriesOf("/proc/self/task");
}

// A thread stays listed in /proc/self/task for a moment after its join has
// returned: the kernel wakes the joiner before it unlists the thread, and
// under qemu-user the host thread ends only after the guest's join returned.
// The count that `expected` threads reach, or the last one seen when they do
// not within a generous bound.
size_t ThreadCountSettledAt(size_t expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWait);
    size_t threads = ThreadCount();
    while (threads != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threads = ThreadCount();
    }
    return threads;
}

// A runtime may start a helper thread of its own at the process's first
// thread creation and keep it (a sanitizer does). One thread started, joined
// and gone from /proc/self/task first leaves such a helper in the count that
// follows.
void StartAndEndAThread()
{
    pid_t threadID = 0;
    std::thread([&threadID] { threadID = static_cast<pid_t>(::syscall(SYS_gettid)); }).join();
    const std::string entry = "/proc/self/task/" + std::to_string(threadID);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWait);
    while (std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string CameraDescriptionFile()
{
    std::ifstream file(CAMERA_DESCRIPTION_PATH, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(SimulatedBoardTest, RemotePortAnswersFromTheCameraMicrocontroller)
{
    EXPECT_EQ(ReadText(hRemote_, kVendorNameRegister, 64), "Veltra");
    EXPECT_EQ(ReadText(hRemote_, kModelNameRegister, 64), "kwM3800-25xne");
    EXPECT_EQ(ReadText(hRemote_, kSerialNumberRegister, 64), "SIM0000001");
    EXPECT_EQ(ReadText(hRemote_, kFirmwareVersionRegister, 236), kSimulatedFirmwareVersion);
}

TEST_F(SimulatedBoardTest, RemotePortServesTheCameraDescription)
{
    const std::string expected = CameraDescriptionFile();
    ASSERT_FALSE(expected.empty());
    uint32_t count = 0;
    ASSERT_EQ(gentl_.GCGetNumPortURLs(hRemote_, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(UrlNumber(URL_INFO_FILE_SIZE), expected.size());
    EXPECT_EQ(UrlNumber(URL_INFO_FILE_REGISTER_ADDRESS), kDescriptionAddress);

    char expectedURL[128];
    std::snprintf(expectedURL, sizeof expectedURL, "local:///RemoteDevice.xml;c0000000;%zx", expected.size());
    size_t size = 0;
    ASSERT_EQ(gentl_.GCGetPortURL(hRemote_, nullptr, &size), GC_ERR_SUCCESS);
    std::string list(size, 'x');
    ASSERT_EQ(gentl_.GCGetPortURL(hRemote_, list.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(list, std::string(expectedURL) + std::string(2, '\0'));

    std::string document(expected.size(), '\0');
    size = document.size();
    ASSERT_EQ(gentl_.GCReadPort(hRemote_, kDescriptionAddress, document.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, expected.size());
    EXPECT_TRUE(document == expected) << "the description read through the port differs from "
                                      << CAMERA_DESCRIPTION_PATH;
}

TEST_F(SimulatedBoardTest, FeatureRegistersAcceptValidValuesAndRefuseOthers)
{
    EXPECT_EQ(RegisterValue(hRemote_, kWidthRegister), kStartupWidth);
    ASSERT_EQ(WriteUInt32(hRemote_, kWidthRegister, kStreamWidth), GC_ERR_SUCCESS);
    EXPECT_EQ(RegisterValue(hRemote_, kWidthRegister), kStreamWidth);

    const struct {
        const char *what;
        uint32_t width;
    } refused[] = {{"off the increment", 644}, {"below the minimum", 88}, {"above the maximum", 4216}};
    for (const auto &attempt : refused) {
        SCOPED_TRACE(attempt.what);
        EXPECT_EQ(WriteUInt32(hRemote_, kWidthRegister, attempt.width), GC_ERR_ERROR);
        EXPECT_EQ(RegisterValue(hRemote_, kWidthRegister), kStreamWidth);
    }

    uint32_t value = 0;
    EXPECT_EQ(ReadUInt32(hRemote_, kBeyondLastRegister, value), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(WriteUInt32(hRemote_, kBeyondLastRegister, 1), GC_ERR_INVALID_PARAMETER);
}

// An overheat ends acquisition for good: the description no longer offers
// AcquisitionStart, and executing it regardless is refused.
TEST_F(SimulatedBoardTest, AcquisitionStartIsUnavailableOnceTheCameraOverheated)
{
    PortDocument features(gentl_, hRemote_);
    EXPECT_TRUE(features.IsAvailable("AcquisitionStart"));
    ASSERT_EQ(WriteUInt32(hRemote_, kAcquisitionStartRegister, 1), GC_ERR_SUCCESS);
    ASSERT_EQ(WriteUInt32(hRemote_, kOverheatRegister, 1), GC_ERR_SUCCESS);

    EXPECT_EQ(RegisterValue(hRemote_, kAcquisitionStartAvailableRegister), 0u);
    EXPECT_FALSE(features.IsAvailable("AcquisitionStart"));
    EXPECT_EQ(WriteUInt32(hRemote_, kAcquisitionStartRegister, 1), GC_ERR_ERROR);
    EXPECT_TRUE(features.IsAvailable("AcquisitionStop"));
    EXPECT_EQ(WriteUInt32(hRemote_, kAcquisitionStopRegister, 1), GC_ERR_SUCCESS);
}

// The producer's error code of a buffer taken back from the acquisition
// without being filled.
constexpr uint64_t kTakenBackUnfilled = 15;

struct Delivery {
    GC_ERROR status = GC_ERR_ERROR;
    BUFFER_HANDLE buffer = nullptr;
    void *pPrivate = nullptr;
};

// The camera's stream as a consumer uses it: opened with the new-buffer
// event registered, and its and its buffers' information read.
class SimulatedStreamConsumerTest : public SimulatedBoardTest {
protected:
    void SetGeometry(uint32_t width, uint32_t height)
    {
        ASSERT_EQ(WriteUInt32(hRemote_, kWidthRegister, width), GC_ERR_SUCCESS);
        ASSERT_EQ(WriteUInt32(hRemote_, kHeightRegister, height), GC_ERR_SUCCESS);
    }

    void OpenStreamWithEvent()
    {
        ASSERT_EQ(gentl_.DevOpenDataStream(hDevice_, "Stream0", &hStream_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent_), GC_ERR_SUCCESS);
    }

    Delivery Receive(uint64_t timeout = kLongWait)
    {
        EVENT_NEW_BUFFER_DATA record{};
        size_t size = sizeof record;
        Delivery delivery;
        delivery.status = gentl_.EventGetData(hEvent_, &record, &size, timeout);
        delivery.buffer = record.BufferHandle;
        delivery.pPrivate = record.pUserPointer;
        return delivery;
    }

    uint64_t StreamInfo(STREAM_INFO_CMD command) { return StreamInfoNumber(hStream_, command); }

    // The stream's number once it has reached `minimum`, or the last one read
    // when it does not within a generous bound.
    uint64_t StreamInfoOnceAtLeast(STREAM_INFO_CMD command, uint64_t minimum)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWait);
        uint64_t value = StreamInfo(command);
        while (value < minimum && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            value = StreamInfo(command);
        }
        return value;
    }

    uint64_t BufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command)
    {
        return BufferInfoNumber(hStream_, buffer, command);
    }

    GC_ERROR BufferInfoStatus(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command)
    {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        return gentl_.DSGetBufferInfo(hStream_, buffer, command, &type, &value, &size);
    }

    // A buffer that comes back as taken back from the acquisition unfilled,
    // with nothing of a frame it held before.
    void ExpectReturnedUnfilled(BUFFER_HANDLE buffer)
    {
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_NEW_DATA), 0u);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_IS_INCOMPLETE), 1u);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), 0u);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_DATA_SIZE), 0u);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_VELTRA_XAPI_ERROR_CODE), kTakenBackUnfilled);
        EXPECT_EQ(BufferInfoStatus(buffer, BUFFER_INFO_FRAMEID), GC_ERR_NOT_AVAILABLE);
    }

    DS_HANDLE hStream_ = nullptr;
    EVENT_HANDLE hEvent_ = nullptr;
};

// The camera set to a small image, its stream open with three buffers
// announced: one of the consumer's memory, two allocated by the library.
class SimulatedStreamTest : public SimulatedStreamConsumerTest {
protected:
    static constexpr size_t kBufferCount = 3;
    static constexpr uint8_t kUnfilled = 0xEE;

    void SetUp() override
    {
        StartAndEndAThread();
        threadsBeforeOpen_ = ThreadCount();
        SimulatedStreamConsumerTest::SetUp();
        SetGeometry(kStreamWidth, kStreamHeight);
        OpenStreamWithBuffers();
    }

    void OpenStreamWithBuffers()
    {
        ASSERT_EQ(RegisterValue(hRemote_, kPixelFormatRegister), kYuv422PixelFormat);
        OpenStreamWithEvent();
        ASSERT_EQ(StreamInfo(STREAM_INFO_PAYLOAD_SIZE), kStreamPayloadSize);
        memory_.assign(kStreamPayloadSize, kUnfilled);
        buffers_.assign(kBufferCount, nullptr);
        ASSERT_EQ(gentl_.DSAnnounceBuffer(hStream_, memory_.data(), memory_.size(), PrivateOf(0), &buffers_[0]),
                  GC_ERR_SUCCESS);
        for (size_t index = 1; index < kBufferCount; ++index)
            ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kStreamPayloadSize, PrivateOf(index), &buffers_[index]),
                      GC_ERR_SUCCESS);
        for (BUFFER_HANDLE buffer : buffers_)
            ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
    }

    // Buffer i carries the private pointer i + 1.
    static void *PrivateOf(size_t index) { return reinterpret_cast<void *>(index + 1); }

    // One delivered image with the set geometry; its buffer is queued again.
    void ExpectImageDelivered()
    {
        const Delivery delivery = Receive();
        ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
        const BUFFER_HANDLE buffer = delivery.buffer;
        EXPECT_NE(std::find(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), kStreamPayloadSize);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_DATA_SIZE), kStreamPayloadSize);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_WIDTH), kStreamWidth);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_HEIGHT), kStreamHeight);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_PIXELFORMAT), kYuv422PixelFormat);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_PIXELFORMAT_NAMESPACE), uint64_t{PIXELFORMAT_NAMESPACE_PFNC_32BIT});
        EXPECT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
    }

    void RevokeAll()
    {
        for (BUFFER_HANDLE buffer : buffers_)
            EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    }

    std::vector<uint8_t> memory_;
    std::vector<BUFFER_HANDLE> buffers_;
    // The threads of the process before the device was opened.
    size_t threadsBeforeOpen_ = 0;
};

TEST_F(SimulatedStreamTest, DeliversImagesOfTheSetGeometryIntoTheConsumersBuffers)
{
    ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
    // Every buffer comes round at least once.
    for (size_t frame = 0; frame < 2 * kBufferCount; ++frame) {
        SCOPED_TRACE(frame);
        ExpectImageDelivered();
    }
    ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
    EXPECT_GE(StreamInfo(STREAM_INFO_NUM_DELIVERED), 2 * kBufferCount);
    EXPECT_NE(memory_, std::vector<uint8_t>(kStreamPayloadSize, kUnfilled)) << "the consumer's memory was never filled";

    ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), 0u);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_AWAIT_DELIVERY), 0u);
    void *base = nullptr;
    EXPECT_EQ(gentl_.DSRevokeBuffer(hStream_, buffers_[0], &base, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(base, memory_.data());
    buffers_.erase(buffers_.begin());
    RevokeAll();
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
}

TEST_F(SimulatedStreamTest, StopsAndStartsAgain)
{
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
        ExpectImageDelivered();
        ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
        EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_QUEUED), kBufferCount);
    }
}

// The stream delivers its requested count, then the consumer stops it.
TEST_F(SimulatedStreamTest, StopsAfterAnAcquisitionThatEndedByItself)
{
    ASSERT_EQ(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, kBufferCount), GC_ERR_SUCCESS);
    ASSERT_EQ(WriteUInt32(hRemote_, kAcquisitionStartRegister, 1), GC_ERR_SUCCESS);
    for (size_t frame = 0; frame < kBufferCount; ++frame)
        ASSERT_EQ(Receive().status, GC_ERR_SUCCESS) << frame;
    EXPECT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);

    // The stream starts again after the stop.
    for (BUFFER_HANDLE buffer : buffers_)
        ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
    ExpectImageDelivered();
    EXPECT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
}

// A small image, which a buffer of the largest size the camera delivers
// holds several times over.
constexpr uint32_t kSmallWidth = 320;
constexpr uint32_t kSmallHeight = 240;
constexpr uint64_t kSmallPayloadSize = uint64_t{kSmallWidth} * kSmallHeight * 2;

// A delivered buffer's record describes the image in it: neither the
// buffer's size nor a setting written after the capture was prepared.
TEST_F(SimulatedStreamConsumerTest, DeliveredBufferRecordDescribesTheImageItHolds)
{
    constexpr uint32_t kUnchanged = 0;
    const struct {
        const char *what;
        size_t bufferSize;
        uint32_t widthWrittenAfterStart;
    } cases[] = {
        // The first case without a change.
        {"a buffer larger than the image", kSmallPayloadSize + 3, kUnchanged},
        {"Width written between the stream's start and the camera's", kSmallPayloadSize, 1280},
    };
    // The offsets of the image as the first case delivers it.
    std::optional<std::pair<uint64_t, uint64_t>> offsets;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        SetGeometry(kSmallWidth, kSmallHeight);
        OpenStreamWithEvent();
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, testCase.bufferSize, nullptr, &buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        if (testCase.widthWrittenAfterStart != kUnchanged) {
            ASSERT_EQ(WriteUInt32(hRemote_, kWidthRegister, testCase.widthWrittenAfterStart), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(WriteUInt32(hRemote_, kAcquisitionStartRegister, 1), GC_ERR_SUCCESS);

        const Delivery delivery = Receive();
        ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
        ASSERT_EQ(delivery.buffer, buffer);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_IS_INCOMPLETE), 0u);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE), testCase.bufferSize);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), kSmallPayloadSize);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_DATA_SIZE), kSmallPayloadSize);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_WIDTH), kSmallWidth);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_HEIGHT), kSmallHeight);
        const std::pair delivered{BufferInfo(buffer, BUFFER_INFO_XOFFSET), BufferInfo(buffer, BUFFER_INFO_YOFFSET)};
        EXPECT_EQ(delivered, offsets.value_or(delivered));
        offsets = delivered;
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_PIXELFORMAT), kYuv422PixelFormat);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_PAYLOADTYPE), uint64_t{PAYLOAD_TYPE_IMAGE});
        ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
    }
}

// A buffer that reaches the output queue without being filled since it last
// entered the input pool comes back as one taken back unfilled, whatever
// frame it held when it entered: the consumer tells it from a filled one by
// its new-data flag. Queued again, it is filled as any other.
TEST_F(SimulatedStreamConsumerTest, ABufferFlushedThroughTheInputPoolComesBackUnfilled)
{
    const struct {
        const char *what;
        ACQ_QUEUE_TYPE toInput;
        bool delivered;
    } cases[] = {
        {"a delivered buffer, flushed from the unqueued ones", ACQ_QUEUE_UNQUEUED_TO_INPUT, true},
        {"a delivered buffer, flushed with all", ACQ_QUEUE_ALL_TO_INPUT, true},
        {"a filled buffer awaiting delivery, flushed with all", ACQ_QUEUE_ALL_TO_INPUT, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        SetGeometry(kSmallWidth, kSmallHeight);
        OpenStreamWithEvent();
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kSmallPayloadSize, nullptr, &buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
        if (testCase.delivered) {
            const Delivery delivery = Receive();
            ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
            ASSERT_EQ(delivery.buffer, buffer);
            ASSERT_EQ(BufferInfo(buffer, BUFFER_INFO_NEW_DATA), 1u);
        } else {
            ASSERT_EQ(StreamInfoOnceAtLeast(STREAM_INFO_NUM_AWAIT_DELIVERY, 1), 1u);
        }
        ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(gentl_.DSFlushQueue(hStream_, testCase.toInput), GC_ERR_SUCCESS);
            ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
            const Delivery delivery = Receive();
            ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
            ASSERT_EQ(delivery.buffer, buffer);
            ExpectReturnedUnfilled(buffer);
        }

        ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
        const Delivery delivery = Receive();
        ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_NEW_DATA), 1u);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_IS_INCOMPLETE), 0u);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), kSmallPayloadSize);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_DATA_SIZE), kSmallPayloadSize);
        EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_VELTRA_XAPI_ERROR_CODE), 0u);
        ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
    }
}

// A buffer announced after another was revoked reads as a new buffer, even
// where it takes the revoked one's place, and comes back through the input
// pool unfilled as any other.
TEST_F(SimulatedStreamConsumerTest, ABufferAnnouncedAfterARevokeReadsAsNew)
{
    SetGeometry(kSmallWidth, kSmallHeight);
    OpenStreamWithEvent();
    BUFFER_HANDLE revoked = nullptr;
    ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kSmallPayloadSize, nullptr, &revoked), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, revoked), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
    ASSERT_EQ(Receive().buffer, revoked);
    ASSERT_EQ(BufferInfo(revoked, BUFFER_INFO_VELTRA_XAPI_ERROR_CODE), kTakenBackUnfilled);
    ASSERT_EQ(gentl_.DSRevokeBuffer(hStream_, revoked, nullptr, nullptr), GC_ERR_SUCCESS);

    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kSmallPayloadSize, nullptr, &buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_NEW_DATA), 0u);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_IS_INCOMPLETE), 0u);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_SIZE_FILLED), 0u);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_DATA_SIZE), 0u);
    EXPECT_EQ(BufferInfo(buffer, BUFFER_INFO_VELTRA_XAPI_ERROR_CODE), 0u);
    EXPECT_EQ(BufferInfoStatus(buffer, BUFFER_INFO_FRAMEID), GC_ERR_NOT_AVAILABLE);

    ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_UNQUEUED_TO_INPUT), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
    ASSERT_EQ(Receive().buffer, buffer);
    ExpectReturnedUnfilled(buffer);
    ASSERT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
}

// The underrun count is the stream's information and its port's register
// alike, without the register being read first.
TEST_F(SimulatedStreamConsumerTest, UnderrunCountFollowsFramesLostForWantOfABuffer)
{
    SetGeometry(kSmallWidth, kSmallHeight);
    OpenStreamWithEvent();
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kSmallPayloadSize, nullptr, &buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_UNDERRUN), 0u);
    // No buffer queued: every frame is lost.
    ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
    const uint64_t underruns = StreamInfoOnceAtLeast(STREAM_INFO_NUM_UNDERRUN, 1);
    EXPECT_GT(underruns, 0u);
    uint64_t registerValue = 0;
    size_t size = sizeof registerValue;
    ASSERT_EQ(gentl_.GCReadPort(hStream_, kUnderrunCountRegister, &registerValue, &size), GC_ERR_SUCCESS);
    EXPECT_GE(registerValue, underruns);
    ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
    EXPECT_GE(StreamInfo(STREAM_INFO_NUM_UNDERRUN), registerValue);
}

// Each acquisition counts its own lost frames: the count reads 0 as soon as
// the next start returns, and a flush that restarts capture counts the
// frames lost before it once.
TEST_F(SimulatedStreamConsumerTest, UnderrunCountIsTheAcquisitionsOwnFromItsStart)
{
    SetGeometry(kSmallWidth, kSmallHeight);
    OpenStreamWithEvent();
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, kSmallPayloadSize, nullptr, &buffer), GC_ERR_SUCCESS);
    // No buffer queued: every frame is lost, until the camera stops. At most
    // the frame on its way then is lost after the stop.
    auto loseFramesThenStopTheCamera = [&] {
        ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
        ASSERT_GE(StreamInfoOnceAtLeast(STREAM_INFO_NUM_UNDERRUN, 3), 3u);
        ASSERT_EQ(WriteUInt32(hRemote_, kAcquisitionStopRegister, 1), GC_ERR_SUCCESS);
    };

    loseFramesThenStopTheCamera();
    ASSERT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamInfo(STREAM_INFO_NUM_UNDERRUN), 0u) << "read as the start returned";
    uint64_t registerValue = ~0ull;
    size_t size = sizeof registerValue;
    ASSERT_EQ(gentl_.GCReadPort(hStream_, kUnderrunCountRegister, &registerValue, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(registerValue, 0u);
    ASSERT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);

    // The flush takes the queued buffer back from the capture and restarts it.
    loseFramesThenStopTheCamera();
    ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS);
    const uint64_t beforeFlush = StreamInfo(STREAM_INFO_NUM_UNDERRUN);
    ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
    EXPECT_LE(StreamInfo(STREAM_INFO_NUM_UNDERRUN), beforeFlush + 1) << "read as the flush returned";
    EXPECT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

// A buffer queued while the stream does not acquire prepares the capture at
// once. Width and Height written after it hold for the next start all the
// same: its frames have the new size, the buffers queued before them stay
// queued in their order, and those announced for the new payload are filled.
TEST_F(SimulatedStreamConsumerTest, StartCapturesTheImageSetAfterBuffersWereQueued)
{
    const struct {
        const char *what;
        bool afterAStoppedAcquisition;
    } cases[] = {
        {"after a stopped acquisition", true},
        {"on a stream just opened", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        SetGeometry(kStreamWidth, kStreamHeight);
        OpenStreamWithEvent();
        // Two buffers of the first size, then two of the second.
        std::vector<std::vector<uint8_t>> memory(4);
        std::vector<BUFFER_HANDLE> buffers(4);
        auto announce = [&](size_t index, size_t bytes) {
            memory[index].assign(bytes, 0xEE);
            ASSERT_EQ(gentl_.DSAnnounceBuffer(hStream_, memory[index].data(), bytes, nullptr, &buffers[index]),
                      GC_ERR_SUCCESS);
        };
        announce(0, kStreamPayloadSize);
        announce(1, kStreamPayloadSize);
        if (testCase.afterAStoppedAcquisition) {
            ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffers[0]), GC_ERR_SUCCESS);
            ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffers[1]), GC_ERR_SUCCESS);
            ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
            ASSERT_EQ(Receive().status, GC_ERR_SUCCESS);
            ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
            ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffers[0]), GC_ERR_SUCCESS);
        SetGeometry(kSmallWidth, kSmallHeight);
        ASSERT_EQ(StreamInfo(STREAM_INFO_PAYLOAD_SIZE), kSmallPayloadSize);
        announce(2, kSmallPayloadSize);
        announce(3, kSmallPayloadSize);
        ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffers[2]), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSQueueBuffer(hStream_, buffers[3]), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, 3), GC_ERR_SUCCESS);
        ASSERT_EQ(WriteUInt32(hRemote_, kAcquisitionStartRegister, 1), GC_ERR_SUCCESS);

        const sim::FrameFormat image{kSmallWidth, kSmallHeight, V4L2_PIX_FMT_YUYV};
        for (const size_t expected : {0, 2, 3}) {
            SCOPED_TRACE(expected);
            const Delivery delivery = Receive();
            ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
            ASSERT_EQ(delivery.buffer, buffers[expected]);
            EXPECT_EQ(BufferInfo(delivery.buffer, BUFFER_INFO_IS_INCOMPLETE), 0u);
            EXPECT_EQ(BufferInfo(delivery.buffer, BUFFER_INFO_SIZE_FILLED), kSmallPayloadSize);
            EXPECT_EQ(BufferInfo(delivery.buffer, BUFFER_INFO_WIDTH), kSmallWidth);
            EXPECT_EQ(BufferInfo(delivery.buffer, BUFFER_INFO_HEIGHT), kSmallHeight);
            const std::vector<uint8_t> &filled = memory[expected];
            const std::optional<uint32_t> frame = sim::ReadFrameNumber(filled.data(), kSmallPayloadSize, image);
            ASSERT_TRUE(frame.has_value()) << "no frame of the camera's of the new size";
            EXPECT_TRUE(sim::MatchesFrame(filled.data(), kSmallPayloadSize, image, *frame));
        }
        ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        for (BUFFER_HANDLE buffer : buffers)
            ASSERT_EQ(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
    }
}

// One thread starts and stops the stream while another changes the image
// format: each start prepares one of the formats, never a mix of two. The
// board delivers one pixel format only, which the writer writes again.
TEST_F(SimulatedStreamConsumerTest, FormatWrittenWhileTheStreamStartsNeverFailsTheStart)
{
    constexpr int kRounds = 100;
    constexpr uint32_t kWidths[] = {kSmallWidth, kSmallWidth + 32};
    constexpr uint32_t kHeights[] = {kSmallHeight, kSmallHeight + 16};
    SetGeometry(kSmallWidth, kSmallHeight);
    OpenStreamWithEvent();
    BUFFER_HANDLE buffer = nullptr;
    const size_t largestPayload = size_t{kWidths[1]} * kHeights[1] * 2;
    ASSERT_EQ(gentl_.DSAllocAndAnnounceBuffer(hStream_, largestPayload, nullptr, &buffer), GC_ERR_SUCCESS);

    std::atomic<bool> starting{true};
    std::atomic<int> refusedWrites{0};
    std::thread formatWriter([&] {
        for (size_t write = 0; starting; ++write) {
            const size_t choice = (write / 3) % 2;
            const auto [address, value] = write % 3 == 0   ? std::pair{kWidthRegister, kWidths[choice]}
                                          : write % 3 == 1 ? std::pair{kHeightRegister, kHeights[choice]}
                                                           : std::pair{kPixelFormatRegister, kYuv422PixelFormat};
            if (WriteUInt32(hRemote_, address, value) != GC_ERR_SUCCESS)
                ++refusedWrites;
        }
    });
    int failedStarts = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE) != GC_ERR_SUCCESS) {
            ++failedStarts;
            continue;
        }
        EXPECT_EQ(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    }
    starting = false;
    formatWriter.join();
    EXPECT_EQ(failedStarts, 0) << "of " << kRounds << " starts";
    EXPECT_EQ(refusedWrites, 0);
}

TEST_F(SimulatedStreamTest, DeviceClosedBeforeItsAcquiringStream)
{
    ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
    ExpectImageDelivered();
    ASSERT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_INVALID_HANDLE);
    uint32_t count = 0;
    EXPECT_EQ(gentl_.GCGetNumPortURLs(hRemote_, &count), GC_ERR_INVALID_HANDLE);

    // The camera opens and streams again.
    ASSERT_EQ(gentl_.IFOpenDevice(hIface_, kSimulatedDeviceID, DEVICE_ACCESS_CONTROL, &hDevice_), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl_.DevGetPort(hDevice_, &hRemote_), GC_ERR_SUCCESS);
    SetGeometry(kStreamWidth, kStreamHeight);
    OpenStreamWithBuffers();
    ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
    ExpectImageDelivered();
    EXPECT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
}

// What the process holds: its descriptors, its threads, and the mappings of
// the simulated capture node's buffer memory.
struct ProcessHoldings {
    size_t descriptors = 0;
    size_t threads = 0;
    size_t bufferMappings = 0;
    bool operator==(const ProcessHoldings &other) const
    {
        return descriptors == other.descriptors && threads == other.threads && bufferMappings == other.bufferMappings;
    }
};

std::ostream &operator<<(std::ostream &out, const ProcessHoldings &holdings)
{
    return out << holdings.descriptors << " descriptors, " << holdings.threads << " threads, "
               << holdings.bufferMappings << " buffer mappings";
}

ProcessHoldings Holdings()
{
    ProcessHoldings holdings;
    holdings.descriptors = EntriesOf("/proc/self/fd");
    holdings.threads = ThreadCount();
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("memfd:") != std::string::npos)
            ++holdings.bufferMappings;
    return holdings;
}

// Each round streams, stops and closes the device; every close ends the
// threads the device started, and what the first close left is what every
// later one leaves.
TEST_F(SimulatedStreamTest, CloseAndReopenLeaveNoDescriptorThreadOrMappingBehind)
{
    ProcessHoldings afterFirstClose;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(StartAcquisition(hStream_), GC_ERR_SUCCESS);
        ExpectImageDelivered();
        ASSERT_EQ(StopAcquisition(hStream_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        RevokeAll();
        ASSERT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
        EXPECT_EQ(ThreadCountSettledAt(threadsBeforeOpen_), threadsBeforeOpen_) << "a thread outlived the close";
        if (round == 0)
            afterFirstClose = Holdings();
        else
            EXPECT_EQ(Holdings(), afterFirstClose);

        ASSERT_EQ(gentl_.IFOpenDevice(hIface_, kSimulatedDeviceID, DEVICE_ACCESS_CONTROL, &hDevice_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DevGetPort(hDevice_, &hRemote_), GC_ERR_SUCCESS);
        SetGeometry(kStreamWidth, kStreamHeight);
        OpenStreamWithBuffers();
    }
}

// The device's EVENT_MODULE event registered.
class SimulatedDeviceResetTest : public SimulatedBoardTest {
protected:
    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        ASSERT_EQ(gentl_.GCRegisterEvent(hDevice_, EVENT_MODULE, &hEvent_), GC_ERR_SUCCESS);
        ASSERT_EQ(WriteUInt32(hDevice_, kEventSelectorRegister, kDeviceLostSelector), GC_ERR_SUCCESS);
    }

    // The event IDs of the records waiting; the reset tells the device on the
    // thread that writes DeviceReset, so they wait when the write returns.
    std::vector<int32_t> ReceiveWaitingEventIDs()
    {
        std::vector<int32_t> eventIDs;
        while (true) {
            uint8_t record[64] = {};
            size_t size = sizeof record;
            if (gentl_.EventGetData(hEvent_, record, &size, kNoWait) != GC_ERR_SUCCESS)
                return eventIDs;
            int32_t eventID = 0;
            INFO_DATATYPE type = 0;
            size_t idSize = sizeof eventID;
            EXPECT_EQ(gentl_.EventGetDataInfo(hEvent_, record, size, EVENT_DATA_ID, &type, &eventID, &idSize),
                      GC_ERR_SUCCESS);
            eventIDs.push_back(eventID);
        }
    }

    EVENT_HANDLE hEvent_ = nullptr;
};

TEST_F(SimulatedDeviceResetTest, DeviceLostFollowsEventNotification)
{
    const struct {
        const char *notification;
        uint32_t value;
        std::vector<int32_t> eventsOfTwoResets;
        uint32_t notificationAfter;
    } cases[] = {
        {"Off", kNotificationOff, {}, kNotificationOff},
        {"On", kNotificationOn, {kDeviceLostEventID, kDeviceLostEventID}, kNotificationOn},
        {"Once", kNotificationOnce, {kDeviceLostEventID}, kNotificationOff},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.notification);
        ASSERT_EQ(WriteUInt32(hDevice_, kEventNotificationRegister, testCase.value), GC_ERR_SUCCESS);
        for (int reset = 0; reset < 2; ++reset)
            ASSERT_EQ(WriteUInt32(hRemote_, kDeviceResetRegister, 1), GC_ERR_SUCCESS);
        EXPECT_EQ(ReceiveWaitingEventIDs(), testCase.eventsOfTwoResets);
        EXPECT_EQ(RegisterValue(hDevice_, kEventNotificationRegister), testCase.notificationAfter);
    }
}

TEST_F(SimulatedDeviceResetTest, DeviceStaysUsableAfterAReset)
{
    ASSERT_EQ(WriteUInt32(hRemote_, kDeviceResetRegister, 1), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadText(hRemote_, kSerialNumberRegister, 64), "SIM0000001");
    EXPECT_EQ(gentl_.GCUnregisterEvent(hDevice_, EVENT_MODULE), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS);
}

} // namespace
} // namespace consumer_test
