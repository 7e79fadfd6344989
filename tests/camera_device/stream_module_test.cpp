// The data stream module over a recording grabber, driven through the
// framework's stream operations and its new-buffer event.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/camera_device/recording_camera.h"
#include "tests/camera_device/stream_fixture.h"
#include "tests/capture/board_fixture.h"

namespace {

using camera_device_testing::Delivery;
using camera_device_testing::ReadLastError;
using camera_device_testing::RecordingCamera;
using camera_device_testing::RecordingStreamGrabber;
using camera_device_testing::StreamUnderTest;
using testing_support::CoreLogCapture;
using vellog_0_1_2::vellog::LoggerLevel;
using Calls = std::vector<std::string>;

constexpr uint64_t kPayload = 64;
constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 4;
constexpr uint32_t kMono16 = 0x01100007;

// A line of the stream's, which names the camera's capture node.
std::string OfTheCaptureNode(const std::string &text)
{
    return std::string(RecordingCamera::CaptureDevicePath) + ": " + text;
}

class StreamModuleTest : public ::testing::Test {
protected:
    StreamModuleTest()
    {
        grabber_.SetPayloadSize(kPayload);
        grabber_.SetWidth(kWidth);
        grabber_.SetHeight(kHeight);
        grabber_.SetPixelFormat(kMono16);
    }

    void SetUp() override
    {
        ASSERT_EQ(stream_.Open(), GC_ERR_SUCCESS);
        camera_.Recorder().Take();
    }

    // `count` buffers of `size` bytes; the grabber numbers them from 1.
    std::vector<void *> Announce(size_t count, uint64_t size = kPayload) { return stream_.Announce(count, size); }
    std::vector<void *> AnnounceAndQueue(size_t count)
    {
        std::vector<void *> handles = Announce(count);
        for (void *handle : handles)
            EXPECT_EQ(stream_->QueueBuffer(handle), GC_ERR_SUCCESS);
        return handles;
    }
    void Start() { ASSERT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS); }

    // The calls of the grabber since the last look, without the result
    // polls.
    Calls GrabberCalls()
    {
        Calls calls;
        for (std::string &call : camera_.Recorder().Take())
            if (call != "grabber.RetrieveBuffer()")
                calls.push_back(std::move(call));
        return calls;
    }

    void ExpectDeliveredFrame(void *handle, uint64_t frameId)
    {
        EXPECT_TRUE(stream_.Flag(handle, BUFFER_INFO_NEW_DATA));
        EXPECT_FALSE(stream_.Flag(handle, BUFFER_INFO_IS_INCOMPLETE));
        EXPECT_EQ(stream_.BufferInfo<uint64_t>(handle, BUFFER_INFO_FRAMEID), frameId);
        EXPECT_EQ(stream_.ErrorCode(handle), 0u);
        const auto *base = stream_.BufferInfo<uint8_t *>(handle, BUFFER_INFO_BASE);
        EXPECT_EQ(base[0], frameId) << "the grabber wrote the frame number into the buffer";
        EXPECT_EQ(base[kPayload - 1], frameId);
    }

    void ExpectTakenBackUnfilled(void *handle)
    {
        EXPECT_FALSE(stream_.Flag(handle, BUFFER_INFO_NEW_DATA));
        EXPECT_TRUE(stream_.Flag(handle, BUFFER_INFO_IS_INCOMPLETE));
        EXPECT_EQ(stream_.ErrorCode(handle), 15u);
    }

    RecordingCamera camera_;
    RecordingStreamGrabber &grabber_ = camera_.Grabber();
    StreamUnderTest stream_{&grabber_, camera_.SharedCamera()};
};

// ---- Opening ----------------------------------------------------------------

TEST(StreamOpen, OpensTheGrabbersDeviceAndServesItsPort)
{
    RecordingCamera camera;
    StreamUnderTest stream(&camera.Grabber(), camera.SharedCamera());
    ASSERT_EQ(stream.Open(), GC_ERR_SUCCESS);
    EXPECT_EQ(camera.Recorder().Take(), (Calls{"grabber.OpenDevice()", "grabber.SetBufferAvailableCallback()"}));

    const std::pair<int32_t, std::string> texts[] = {
        {PORT_INFO_ID, "Veltra XELO GenTL Stream Port"},
        {PORT_INFO_MODULE, "TLDataStream"},
        {PORT_INFO_PORTNAME, "StreamPort"},
        {PORT_INFO_VENDOR, "Veltra"},
        {PORT_INFO_MODEL, "XELO"},
        {PORT_INFO_VERSION, "2.1.0"},
        {PORT_INFO_TLTYPE, "Custom"},
    };
    for (const auto &[command, expected] : texts) {
        char text[128] = {};
        size_t size = sizeof text;
        int32_t type = 0;
        EXPECT_EQ(stream->GetPortInfo(command, &type, text, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(std::string(text), expected) << "port info " << command;
    }
}

TEST(StreamOpen, RefusesWithoutGrabberOrRemoteDevicePort)
{
    RecordingCamera camera;
    StreamUnderTest withoutGrabber(nullptr, camera.SharedCamera());
    StreamUnderTest withoutPort(&camera.Grabber(), camera.SharedCamera(), false);
    EXPECT_EQ(withoutGrabber.Open(), GC_ERR_ERROR);
    EXPECT_EQ(withoutPort.Open(), GC_ERR_ERROR);
    for (const std::string &call : camera.Recorder().Take())
        EXPECT_NE(call, "grabber.OpenDevice()");
}

TEST(StreamOpen, GrabberThatCannotOpenItsDeviceIsReported)
{
    RecordingCamera camera;
    camera.Grabber().failures["OpenDevice"] = 1;
    StreamUnderTest stream(&camera.Grabber(), camera.SharedCamera());
    CoreLogCapture log;
    EXPECT_EQ(stream->Open(), GC_ERR_CUSTOM_SEE_LAST_ERROR);
    const std::string message = "Failed to open the stream (V4lXApi call failed with error code 0x1)";
    EXPECT_TRUE(log.contains(LoggerLevel::Error, OfTheCaptureNode(message)));
    EXPECT_EQ(ReadLastError().code, GC_ERR_ERROR);
    EXPECT_EQ(ReadLastError().text, message);
}

// ---- Queueing and delivery ----------------------------------------------------

TEST_F(StreamModuleTest, FirstQueuedBufferPreparesTheGrabberImplicitly)
{
    CoreLogCapture log;
    std::vector<void *> handles = Announce(2);
    camera_.Recorder().Take();
    ASSERT_EQ(stream_->QueueBuffer(handles[0]), GC_ERR_SUCCESS);
    EXPECT_TRUE(log.contains(LoggerLevel::Verbose, OfTheCaptureNode("Implicit prepare grab")));
    EXPECT_TRUE(log.contains(LoggerLevel::Debug, OfTheCaptureNode("LowLevelQueueBuffer")));
    EXPECT_TRUE(log.contains(LoggerLevel::Debug,
                             OfTheCaptureNode("unqueued queue: 2 input queue: 0 to-fill queue: 0 ouput queue: 0")));
    ASSERT_EQ(stream_->QueueBuffer(handles[1]), GC_ERR_SUCCESS);
    EXPECT_EQ(GrabberCalls(),
              (Calls{"grabber.prepareCapturing()", "grabber.QueueBuffer(1)", "grabber.QueueBuffer(2)"}));
    EXPECT_TRUE(stream_.Flag(handles[1], BUFFER_INFO_IS_ACQUIRING));

    Start();
    EXPECT_EQ(GrabberCalls(), (Calls{"grabber.startCapturing()"})) << "prepared once, buffers queued once";
}

TEST_F(StreamModuleTest, FilledBufferIsDeliveredWithItsFrameInformation)
{
    std::vector<void *> handles = AnnounceAndQueue(1);
    Start();
    EXPECT_EQ(stream_.Wait(0).status, GC_ERR_TIMEOUT);
    ASSERT_TRUE(grabber_.Complete(1));

    const Delivery delivery = stream_.Wait();
    ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
    EXPECT_EQ(delivery.handle, handles[0]);
    EXPECT_EQ(delivery.pPrivate, reinterpret_cast<void *>(1));
    ExpectDeliveredFrame(handles[0], 1);
    EXPECT_TRUE(stream_.Flag(handles[0], BUFFER_INFO_IMAGEPRESENT));
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles[0], BUFFER_INFO_SIZE_FILLED), kPayload);
    EXPECT_EQ(stream_.BufferInfo<uint64_t>(handles[0], BUFFER_INFO_TIMESTAMP), 1000u);
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles[0], BUFFER_INFO_WIDTH), kWidth);
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles[0], BUFFER_INFO_HEIGHT), kHeight);
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles[0], BUFFER_INFO_DELIVERED_IMAGEHEIGHT), kHeight);
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles[0], BUFFER_INFO_XPADDING), 0u);
    EXPECT_EQ(stream_.BufferInfo<uint64_t>(handles[0], BUFFER_INFO_PIXELFORMAT), kMono16);
    EXPECT_EQ(stream_.BufferInfo<uint64_t>(handles[0], BUFFER_INFO_PIXELFORMAT_NAMESPACE),
              uint64_t{PIXELFORMAT_NAMESPACE_PFNC_32BIT});
    EXPECT_EQ(stream_.BufferInfo<size_t>(handles[0], BUFFER_INFO_PAYLOADTYPE), size_t{PAYLOAD_TYPE_IMAGE});

    size_t chunks = 99;
    EXPECT_EQ(stream_->GetBufferChunkData(handles[0], nullptr, &chunks), GC_ERR_SUCCESS);
    EXPECT_EQ(chunks, 0u);
}

TEST_F(StreamModuleTest, ResultsAreMatchedByTheGrabbersBufferIdInTheirOrder)
{
    std::vector<void *> handles = AnnounceAndQueue(3);
    Start();
    ASSERT_TRUE(grabber_.Complete(3));
    ASSERT_TRUE(grabber_.Complete(1));

    const Delivery first = stream_.Wait();
    const Delivery second = stream_.Wait();
    ASSERT_EQ(first.status, GC_ERR_SUCCESS);
    ASSERT_EQ(second.status, GC_ERR_SUCCESS);
    EXPECT_EQ(first.handle, handles[2]);
    EXPECT_EQ(second.handle, handles[0]);
    ExpectDeliveredFrame(handles[2], 1);
    ExpectDeliveredFrame(handles[0], 2);
    EXPECT_TRUE(stream_.Flag(handles[1], BUFFER_INFO_IS_ACQUIRING)) << "still with the grabber";
    EXPECT_EQ(stream_.Wait(0).status, GC_ERR_TIMEOUT);
}

TEST_F(StreamModuleTest, TwoFramesBetweenWakeUpsAreBothCollected)
{
    std::vector<void *> handles = AnnounceAndQueue(2);
    Start();
    ASSERT_TRUE(grabber_.Complete(1));
    ASSERT_TRUE(grabber_.Complete(2));
    EXPECT_EQ(stream_.Wait().handle, handles[0]);
    EXPECT_EQ(stream_.Info(STREAM_INFO_NUM_AWAIT_DELIVERY), 1u) << "collected by the first delivery";
    EXPECT_EQ(stream_.Wait(0).handle, handles[1]);
    EXPECT_EQ(stream_.Wait(0).status, GC_ERR_TIMEOUT);
}

TEST_F(StreamModuleTest, FrameTheGrabberMarkedBadIsDeliveredIncomplete)
{
    std::vector<void *> handles = AnnounceAndQueue(1);
    Start();
    ASSERT_TRUE(grabber_.Complete(1, 1));
    ASSERT_EQ(stream_.Wait().handle, handles[0]);
    EXPECT_TRUE(stream_.Flag(handles[0], BUFFER_INFO_NEW_DATA));
    EXPECT_TRUE(stream_.Flag(handles[0], BUFFER_INFO_IS_INCOMPLETE));
    EXPECT_EQ(stream_.ErrorCode(handles[0]), 1u);
    size_t chunks = 0;
    EXPECT_EQ(stream_->GetBufferChunkData(handles[0], nullptr, &chunks), GC_ERR_INVALID_HANDLE);
}

TEST_F(StreamModuleTest, BufferSmallerThanThePayloadIsDeliveredUnfilled)
{
    std::vector<void *> handles = Announce(1, kPayload - 1);
    camera_.Recorder().Take();
    EXPECT_EQ(stream_->QueueBuffer(handles[0]), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_FALSE(stream_.Flag(handles[0], BUFFER_INFO_NEW_DATA));
    EXPECT_TRUE(stream_.Flag(handles[0], BUFFER_INFO_IS_INCOMPLETE));
    EXPECT_EQ(stream_.ErrorCode(handles[0]), 14u);
    EXPECT_EQ(GrabberCalls(), (Calls{"grabber.prepareCapturing()"})) << "never handed to the grabber";
    EXPECT_EQ(stream_.Wait(0).handle, handles[0]);
}

TEST_F(StreamModuleTest, UnderrunRegisterReadsTheGrabbersCount)
{
    grabber_.bufferUnderrunCount = 0x100000007;
    uint64_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(stream_->ReadPort(Stream::kStatisticBufferUnderrunCountRegister, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 0x100000007u);
    EXPECT_EQ(stream_.Info(STREAM_INFO_NUM_UNDERRUN), 0x100000007u);

    uint8_t bytes[8] = {};
    auto read = [&](uint8_t *data, size_t length) -> std::string {
        try {
            stream_->OnRegisterRead(Stream::kStatisticBufferUnderrunCountRegister, data, length);
        } catch (const std::invalid_argument &error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(read(nullptr, 8), "pUiRegisterData is not valid.");
    EXPECT_EQ(read(bytes, 4), "uiRegisterDataSize not match needed size");
}

// ---- Grabber failures -----------------------------------------------------------

struct FailureCase {
    const char *operation;
    V4lXResult code;
    int32_t lastErrorCode;
    const char *message;
};

class GrabberFailure : public StreamModuleTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Runs the stream operation that makes the grabber call `operation`;
    // the stream's status.
    int32_t Provoke(const std::string &operation)
    {
        if (operation == "AnnounceBuffer") {
            void *handle = nullptr;
            return stream_->AllocAndAnnounceBuffer(kPayload, nullptr, &handle);
        }
        std::vector<void *> handles = Announce(1);
        if (operation == "RevokeBuffer")
            return stream_->RevokeBuffer(handles[0], nullptr, nullptr);
        if (operation == "prepareCapturing" || operation == "QueueBuffer")
            return stream_->QueueBuffer(handles[0]);
        EXPECT_EQ(stream_->QueueBuffer(handles[0]), GC_ERR_SUCCESS);
        if (operation == "startCapturing")
            return stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
        Start();
        EXPECT_TRUE(grabber_.Complete(1));
        return stream_.Wait(0).status;
    }
};

TEST_P(GrabberFailure, IsLoggedAndStoredAsTheLastError)
{
    const FailureCase &failure = GetParam();
    grabber_.failures[failure.operation] = failure.code;
    ResetLastError();
    CoreLogCapture log;
    EXPECT_EQ(Provoke(failure.operation), GC_ERR_CUSTOM_SEE_LAST_ERROR);
    EXPECT_TRUE(log.contains(LoggerLevel::Error, OfTheCaptureNode(failure.message)));
    const camera_device_testing::LastError lastError = ReadLastError();
    EXPECT_EQ(lastError.code, failure.lastErrorCode);
    EXPECT_EQ(lastError.text, failure.message);
}

INSTANTIATE_TEST_SUITE_P(
    StreamModuleTest, GrabberFailure,
    ::testing::Values(FailureCase{"QueueBuffer", 12, GC_ERR_ERROR,
                                  "Failed to queue buffer (V4lXApi call failed with error code 0xc)"},
                      FailureCase{"QueueBuffer", 5, GC_ERR_TIMEOUT,
                                  "Failed to queue buffer (V4lXApi call failed with error code 0x5)"},
                      FailureCase{"QueueBuffer", 6, GC_ERR_NOT_AVAILABLE,
                                  "Failed to queue buffer (V4lXApi call failed with error code 0x6)"},
                      FailureCase{"QueueBuffer", 7, GC_ERR_NOT_AVAILABLE,
                                  "Failed to queue buffer (V4lXApi call failed with error code 0x7)"},
                      FailureCase{"AnnounceBuffer", 1, GC_ERR_ERROR,
                                  "Failed to register buffer (V4lXApi call failed with error code 0x1)"},
                      FailureCase{"RevokeBuffer", 13, GC_ERR_ERROR,
                                  "Failed to deregister buffer (V4lXApi call failed with error code 0xd)"},
                      FailureCase{"prepareCapturing", 1, GC_ERR_ERROR,
                                  "Failed to prepare capturing (V4lXApi call failed with error code 0x1)"},
                      FailureCase{"startCapturing", 1, GC_ERR_ERROR,
                                  "Failed to start capturing (V4lXApi call failed with error code 0x1)"},
                      FailureCase{"RetrieveBuffer", 3, GC_ERR_ERROR,
                                  "retrieve buffer failed (V4lXApi call failed with error code 0x3)"}));

TEST_F(StreamModuleTest, FailedStartLeavesNoBufferWithTheGrabber)
{
    std::vector<void *> handles = AnnounceAndQueue(2);
    grabber_.failures["startCapturing"] = 1;
    EXPECT_EQ(stream_->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_CUSTOM_SEE_LAST_ERROR);
    EXPECT_EQ(stream_.Info(STREAM_INFO_IS_GRABBING), 0u);
    EXPECT_TRUE(grabber_.Queued().empty());
    for (void *handle : handles)
        ExpectTakenBackUnfilled(handle);

    grabber_.failures.clear();
    Start();
    EXPECT_EQ(grabber_.Queued(), (std::deque<uint64_t>{1, 2})) << "handed over again at the next start";
}

TEST_F(StreamModuleTest, FailingFinishDoesNotStopTheStop)
{
    AnnounceAndQueue(1);
    Start();
    grabber_.failures["finishCapturing"] = 1;
    EXPECT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadLastError().text, "Failed to finish capturing (V4lXApi call failed with error code 0x1)");
    EXPECT_EQ(stream_.Info(STREAM_INFO_NUM_QUEUED), 1u) << "back in the input queue";
}

// ---- Stop, flush, revoke and close --------------------------------------------

TEST_F(StreamModuleTest, StopKeepsFilledBuffersAndTakesTheOthersBackUnfilled)
{
    std::vector<void *> handles = AnnounceAndQueue(3);
    Start();
    ASSERT_TRUE(grabber_.Complete(2));
    GrabberCalls();
    ASSERT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(GrabberCalls(), (Calls{"grabber.finishCapturing()"}));

    EXPECT_EQ(stream_.Info(STREAM_INFO_NUM_AWAIT_DELIVERY), 1u);
    EXPECT_EQ(stream_.Info(STREAM_INFO_NUM_QUEUED), 2u);
    ExpectTakenBackUnfilled(handles[0]);
    ExpectTakenBackUnfilled(handles[2]);
    const Delivery delivery = stream_.Wait(0);
    EXPECT_EQ(delivery.handle, handles[1]);
    ExpectDeliveredFrame(handles[1], 1);
}

TEST_F(StreamModuleTest, ResultsOfAStoppedRunAreNeverDelivered)
{
    std::vector<void *> handles = AnnounceAndQueue(2);
    Start();
    // The capture thread fills buffer 1 while it is being stopped.
    grabber_.fillOldestOnFinish = true;
    ASSERT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(stream_.Wait(0).status, GC_ERR_TIMEOUT);
    ExpectTakenBackUnfilled(handles[0]);

    grabber_.fillOldestOnFinish = false;
    GrabberCalls();
    Start();
    EXPECT_EQ(GrabberCalls(), (Calls{"grabber.prepareCapturing()", "grabber.QueueBuffer(1)", "grabber.QueueBuffer(2)",
                                     "grabber.startCapturing()"}));
    ASSERT_TRUE(grabber_.Complete(2));
    EXPECT_EQ(stream_.Wait().handle, handles[1]);
    EXPECT_EQ(stream_.Wait(0).status, GC_ERR_TIMEOUT) << "buffer 1 waits for a frame of this run";
    EXPECT_TRUE(stream_.Flag(handles[0], BUFFER_INFO_IS_ACQUIRING));
}

TEST_F(StreamModuleTest, FlushTakesQueuedBuffersBackFromTheGrabber)
{
    const int32_t flushes[] = {ACQ_QUEUE_ALL_TO_INPUT, ACQ_QUEUE_INPUT_TO_OUTPUT, ACQ_QUEUE_ALL_DISCARD};
    for (int32_t flush : flushes) {
        SCOPED_TRACE(flush);
        std::vector<void *> handles = AnnounceAndQueue(2);
        GrabberCalls();
        ASSERT_EQ(stream_->FlushQueue(flush), GC_ERR_SUCCESS);
        EXPECT_EQ(GrabberCalls(), (Calls{"grabber.finishCapturing()"}));
        EXPECT_TRUE(grabber_.Queued().empty());
        for (void *handle : handles)
            ExpectTakenBackUnfilled(handle);
        ASSERT_EQ(stream_->FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        for (void *handle : handles)
            EXPECT_EQ(stream_->RevokeBuffer(handle, nullptr, nullptr), GC_ERR_SUCCESS);
        EXPECT_EQ(grabber_.AnnouncedCount(), 0u);
    }
}

TEST_F(StreamModuleTest, FlushDuringAcquisitionResumesCapturingWithTheInputQueue)
{
    std::vector<void *> handles = AnnounceAndQueue(2);
    Start();
    GrabberCalls();
    ASSERT_EQ(stream_->FlushQueue(ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    EXPECT_EQ(GrabberCalls(), (Calls{"grabber.finishCapturing()", "grabber.prepareCapturing()",
                                     "grabber.startCapturing()", "grabber.QueueBuffer(1)", "grabber.QueueBuffer(2)"}));
    ASSERT_TRUE(grabber_.Complete(1));
    EXPECT_EQ(stream_.Wait().handle, handles[0]);
    ExpectDeliveredFrame(handles[0], 1);
}

// The flush restarts the grabber, which numbers frames and counts underruns
// afresh; the consumer still sees one acquisition. A new acquisition starts
// from the beginning.
TEST_F(StreamModuleTest, FlushDuringAcquisitionKeepsFrameIdsRisingAndUnderrunsCounted)
{
    auto frameIdOf = [&](void *handle) { return stream_.BufferInfo<uint64_t>(handle, BUFFER_INFO_FRAMEID); };
    auto underruns = [&] {
        uint64_t value = 0;
        size_t size = sizeof value;
        EXPECT_EQ(stream_->ReadPort(Stream::kStatisticBufferUnderrunCountRegister, &value, &size), GC_ERR_SUCCESS);
        return value;
    };
    std::vector<void *> handles = AnnounceAndQueue(2);
    Start();
    ASSERT_TRUE(grabber_.Complete(1));
    ASSERT_EQ(stream_.Wait().handle, handles[0]);
    EXPECT_EQ(frameIdOf(handles[0]), 1u);
    grabber_.bufferUnderrunCount = 3;

    ASSERT_EQ(stream_->FlushQueue(ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    grabber_.bufferUnderrunCount = 1;
    ASSERT_TRUE(grabber_.Complete(1));
    ASSERT_EQ(stream_.Wait().handle, handles[0]);
    EXPECT_EQ(frameIdOf(handles[0]), 2u);
    EXPECT_EQ(underruns(), 4u);

    ASSERT_EQ(stream_->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(stream_->FlushQueue(ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    grabber_.bufferUnderrunCount = 0;
    Start();
    ASSERT_TRUE(grabber_.Complete(2));
    ASSERT_EQ(stream_.Wait().handle, handles[1]);
    EXPECT_EQ(frameIdOf(handles[1]), 1u);
    EXPECT_EQ(underruns(), 0u);
}

TEST_F(StreamModuleTest, RevokedBufferIsForgottenByTheGrabber)
{
    std::vector<void *> handles = Announce(2);
    ASSERT_EQ(stream_->RevokeBuffer(handles[0], nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(GrabberCalls(),
              (Calls{"grabber.AnnounceBuffer(64)", "grabber.AnnounceBuffer(64)", "grabber.RevokeBuffer(1)"}));
    EXPECT_EQ(grabber_.AnnouncedCount(), 1u);
}

TEST_F(StreamModuleTest, CloseDuringAcquisitionStopsTheGrabberBeforeReleasingTheBuffers)
{
    std::vector<void *> handles = AnnounceAndQueue(3);
    Start();
    ASSERT_TRUE(grabber_.Complete(1));
    // The capture thread writes into buffer 2 until it is joined.
    grabber_.fillOldestOnFinish = true;
    GrabberCalls();
    std::vector<uint64_t> announcedAtCall;
    grabber_.onCall = [&](const std::string &operation) {
        if (operation != "grabber.RetrieveBuffer")
            announcedAtCall.push_back(stream_.Info(STREAM_INFO_NUM_ANNOUNCED));
    };

    ASSERT_EQ(stream_.Close(), GC_ERR_SUCCESS);
    grabber_.onCall = nullptr;
    EXPECT_EQ(GrabberCalls(),
              (Calls{"grabber.finishCapturing()", "grabber.RevokeBuffer(1)", "grabber.RevokeBuffer(2)",
                     "grabber.RevokeBuffer(3)", "grabber.CloseDevice()", "grabber.SetBufferAvailableCallback()"}));
    EXPECT_EQ(announcedAtCall, (std::vector<uint64_t>(6, 3))) << "the stream held every buffer meanwhile";
    EXPECT_EQ(grabber_.AnnouncedCount(), 0u);
}

} // namespace
