// The simulated-board library driven end to end by a consumer, on the board
// and with the number of cameras ctest gives the process: every feature of
// each camera's description evaluated, the image and camera features set,
// hundreds of frames streamed into requeued buffers and checked byte for
// byte, one frame per software trigger and per edge of the trigger line, the
// device lost on a device reset and opened again, and a careless consumer
// refused without harm to the frames that follow.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/end_to_end_fixture.h"

namespace consumer_test {
namespace {

constexpr size_t kStreamedFrames = 300;
constexpr size_t kFramesPerFormat = 3;
constexpr int kTriggers = 4;
constexpr int32_t kDeviceLostEventID = 0x1234;

// Every camera's remote description evaluates in the GenICam parser.
TEST_F(EndToEndTest, EveryFeatureOfEachCameraEvaluates)
{
    OpenCameras();
    for (const auto &camera : cameras_) {
        SCOPED_TRACE(camera->id());
        EXPECT_GT(camera->features().ExpectEveryFeatureEvaluates(PortDocument::WriteBack::CategoryFeatures), 100u);
    }
}

// The camera features take a value and read it back; what they do to the
// image is the ISP model's concern.
TEST_F(EndToEndTest, CameraFeaturesTakeTheirValues)
{
    OpenCameras();
    for (const auto &camera : cameras_) {
        SCOPED_TRACE(camera->id());
        PortDocument &features = camera->features();
        ASSERT_TRUE(features.Set("ExposureAuto", "Off"));
        ASSERT_TRUE(features.Set("ExposureTime", "12000"));
        EXPECT_EQ(std::stod(features.Value("ExposureTime")), 12000.0);
        ASSERT_TRUE(features.Set("GainAuto", "Off"));
        ASSERT_TRUE(features.Set("Gain", "6"));
        // The gain register counts 1/256ths of the linear factor.
        EXPECT_NEAR(std::stod(features.Value("Gain")), 6.0, 0.05);
        ASSERT_TRUE(features.Set("BalanceWhiteAuto", "Off"));
        for (const auto &[channel, ratio] : {std::pair{"Red", 1.5}, std::pair{"Blue", 2.25}}) {
            ASSERT_TRUE(features.Set("BalanceRatioSelector", channel));
            ASSERT_TRUE(features.Set("BalanceRatio", std::to_string(ratio)));
            EXPECT_EQ(std::stod(features.Value("BalanceRatio")), ratio) << channel;
        }
        ASSERT_TRUE(features.Set("TestPattern", "Testimage1"));
        EXPECT_EQ(features.Value("TestPattern"), "Testimage1");
    }
}

// Each pixel format the board offers delivers frames of its layout.
TEST_F(EndToEndTest, EachOfferedPixelFormatStreams)
{
    OpenCameras();
    for (const auto &camera : cameras_) {
        SCOPED_TRACE(camera->id());
        const std::vector<std::string> formats = camera->features().AvailableEntries("PixelFormat");
        EXPECT_FALSE(formats.empty());
        for (const std::string &format : formats) {
            SCOPED_TRACE(format);
            ASSERT_TRUE(camera->Configure(kSmallWidth, kSmallHeight, format));
            ASSERT_TRUE(camera->OpenStream());
            ASSERT_TRUE(camera->Start());
            camera->ExpectFrames(kFramesPerFormat, camera->Expected());
            camera->CloseStream();
            ASSERT_FALSE(HasFailure());
        }
    }
}

// All cameras stream at once; the consumer takes their frames in turn and
// requeues each buffer as soon as it is checked.
TEST_F(EndToEndTest, StreamsHundredsOfFramesIntoRequeuedBuffers)
{
    OpenCameras();
    std::vector<std::unique_ptr<ConsumerCamera>> &cameras = cameras_;
    std::vector<ExpectedImage> expected;
    for (const auto &camera : cameras) {
        const std::string startupFormat = camera->features().Value("PixelFormat");
        ASSERT_TRUE(camera->Configure(kSmallWidth, kSmallHeight, startupFormat));
        ASSERT_TRUE(camera->OpenStream());
        expected.push_back(camera->Expected());
    }
    for (const auto &camera : cameras)
        ASSERT_TRUE(camera->Start());
    for (size_t frame = 0; frame < kStreamedFrames && !HasFailure(); ++frame) {
        for (size_t index = 0; index < cameras.size(); ++index)
            cameras[index]->ExpectFrames(1, expected[index]);
    }
    for (const auto &camera : cameras) {
        EXPECT_GE(camera->StreamInfo(STREAM_INFO_NUM_DELIVERED), kStreamedFrames);
        camera->Close();
    }
    EXPECT_EQ(gentl_.IFClose(hIface_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.TLClose(hTL_), GC_ERR_SUCCESS);
}

// The cameras set to a small image in their start-up format with the trigger
// on, their streams acquiring.
class TriggeredCameras : public EndToEndTest {
protected:
    void StartTriggered(const std::string &source)
    {
        OpenCameras();
        for (const auto &camera : cameras_) {
            PortDocument &features = camera->features();
            ASSERT_TRUE(camera->Configure(kSmallWidth, kSmallHeight, features.Value("PixelFormat")));
            ASSERT_TRUE(features.Set("TriggerSelector", "FrameStart"));
            ASSERT_TRUE(features.Set("TriggerMode", "On"));
            ASSERT_TRUE(features.Set("TriggerSource", source));
            // The line triggers on its level going high: on its rising edges.
            if (source == "Line1") {
                ASSERT_TRUE(features.Set("TriggerActivation", "LevelHigh"));
            }
            ASSERT_TRUE(camera->OpenStream());
            expected_.push_back(camera->Expected());
            ASSERT_TRUE(camera->Start());
        }
    }

    // One frame, checked and requeued, after each trigger; the frames of a
    // triggered stream follow each other without a gap.
    void ExpectOneFrame(size_t camera, uint64_t expectedFrameID)
    {
        const Delivery delivery = cameras_[camera]->Receive();
        EXPECT_EQ(cameras_[camera]->ExpectFrame(delivery, expected_[camera]), expectedFrameID);
        if (delivery.status == GC_ERR_SUCCESS)
            cameras_[camera]->Requeue(delivery.buffer);
    }

    void ExpectNoFurtherFrame()
    {
        for (const auto &camera : cameras_)
            EXPECT_EQ(camera->Receive(kNoFrameWait).status, GC_ERR_TIMEOUT) << camera->id();
    }

    std::vector<ExpectedImage> expected_;
};

TEST_F(TriggeredCameras, OneFramePerSoftwareTrigger)
{
    ASSERT_NO_FATAL_FAILURE(StartTriggered("Software"));
    ExpectNoFurtherFrame();
    for (int trigger = 1; trigger <= kTriggers; ++trigger) {
        for (size_t camera = 0; camera < cameras_.size(); ++camera) {
            ASSERT_TRUE(cameras_[camera]->features().Execute("TriggerSoftware"));
            ExpectOneFrame(camera, trigger);
        }
    }
    ExpectNoFurtherFrame();
}

// Rising edges of the simulated trigger line 0 (Line1) release one frame
// each; the line staying high or falling releases none.
TEST_F(TriggeredCameras, FramesFollowTheTriggerLine)
{
    ASSERT_NO_FATAL_FAILURE(StartTriggered("Line1"));
    for (int edge = 1; edge <= kTriggers; ++edge) {
        for (size_t camera = 0; camera < cameras_.size(); ++camera) {
            ASSERT_TRUE(SetSimulatedTriggerLine(static_cast<unsigned>(camera), true));
            ExpectOneFrame(camera, edge);
        }
        ExpectNoFurtherFrame();
        for (size_t camera = 0; camera < cameras_.size(); ++camera)
            ASSERT_TRUE(SetSimulatedTriggerLine(static_cast<unsigned>(camera), false));
        ExpectNoFurtherFrame();
    }
}

// A reset tells the consumer that registered for it that the device is
// lost; the consumer closes it and opens it again, and it streams.
TEST_F(EndToEndTest, DeviceResetLosesTheDeviceWhichOpensAgain)
{
    OpenCameras();
    ConsumerCamera &camera = *cameras_.front();
    PORT_HANDLE hDevicePort = camera.device();
    PortDocument deviceFeatures(gentl_, hDevicePort);
    ASSERT_TRUE(deviceFeatures.Set("EventSelector", "DeviceLost"));
    ASSERT_TRUE(deviceFeatures.Set("EventNotification", "On"));
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(gentl_.GCRegisterEvent(camera.device(), EVENT_MODULE, &hEvent), GC_ERR_SUCCESS);

    ASSERT_TRUE(camera.features().Execute("DeviceReset"));
    uint8_t record[64] = {};
    size_t size = sizeof record;
    ASSERT_EQ(gentl_.EventGetData(hEvent, record, &size, kFrameWait), GC_ERR_SUCCESS);
    int32_t eventID = 0;
    INFO_DATATYPE type = 0;
    size_t idSize = sizeof eventID;
    ASSERT_EQ(gentl_.EventGetDataInfo(hEvent, record, size, EVENT_DATA_ID, &type, &eventID, &idSize), GC_ERR_SUCCESS);
    EXPECT_EQ(eventID, kDeviceLostEventID);
    EXPECT_EQ(gentl_.GCUnregisterEvent(camera.device(), EVENT_MODULE), GC_ERR_SUCCESS);

    ASSERT_TRUE(camera.Reopen(hIface_));
    ASSERT_TRUE(camera.Configure(kSmallWidth, kSmallHeight, camera.features().Value("PixelFormat")));
    ASSERT_TRUE(camera.OpenStream());
    ASSERT_TRUE(camera.Start());
    camera.ExpectFrames(kConsumerBufferCount + 1, camera.Expected());
}

// The TestPattern feature acts: the ISP's generator replaces the camera's
// picture with its own image (Testimage1 is its mode 3).
TEST_F(EndToEndTest, TheTestPatternReplacesTheCamerasPicture)
{
    OpenCameras();
    ConsumerCamera &camera = *cameras_.front();
    ASSERT_TRUE(camera.Configure(kSmallWidth, kSmallHeight, camera.features().Value("PixelFormat")));
    ASSERT_TRUE(camera.features().Set("TestPattern", "Testimage1"));
    ASSERT_TRUE(camera.OpenStream());
    ExpectedImage expected = camera.Expected();
    expected.scene = sim::Scene::TestImage(3);
    ASSERT_TRUE(camera.Start());
    camera.ExpectFrames(kConsumerBufferCount + 1, expected);
}

// The first camera set to a small image, its stream acquiring into four
// queued buffers.
class CarelessConsumer : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        OpenCameras();
        ConsumerCamera &camera = Camera();
        ASSERT_TRUE(camera.Configure(kSmallWidth, kSmallHeight, camera.features().Value("PixelFormat")));
        ASSERT_TRUE(camera.OpenStream());
        expected_ = camera.Expected();
        ASSERT_TRUE(camera.Start());
    }

    ConsumerCamera &Camera() { return *cameras_.front(); }

    ExpectedImage expected_;
};

// Queued again before it came back, a buffer is refused and still comes back
// once.
TEST_F(CarelessConsumer, QueuesABufferTwice)
{
    for (BUFFER_HANDLE buffer : Camera().buffers())
        EXPECT_EQ(gentl_.DSQueueBuffer(Camera().stream(), buffer), GC_ERR_RESOURCE_IN_USE);
    Camera().ExpectFrames(3 * kConsumerBufferCount, expected_);
}

// A buffer the stream holds, queued or being filled, cannot be revoked.
TEST_F(CarelessConsumer, RevokesBuffersTheStreamHolds)
{
    for (int round = 0; round < 3 * static_cast<int>(kConsumerBufferCount); ++round) {
        const Delivery delivery = Camera().Receive();
        Camera().ExpectFrame(delivery, expected_);
        for (BUFFER_HANDLE buffer : Camera().buffers()) {
            if (buffer != delivery.buffer) {
                EXPECT_EQ(gentl_.DSRevokeBuffer(Camera().stream(), buffer, nullptr, nullptr), GC_ERR_BUSY);
            }
        }
        ASSERT_TRUE(Camera().Requeue(delivery.buffer));
    }
    Camera().ExpectFrames(kConsumerBufferCount, expected_);
}

// The device closed by another thread while the consumer's thread takes
// frames: that thread's calls end refused, and the device opens and streams
// again.
TEST_F(CarelessConsumer, ClosesTheDeviceFromAnotherThreadMidStream)
{
    const consumer::ProducerFunctions &gentl = gentl_;
    const DS_HANDLE hStream = Camera().stream();
    std::atomic<int> frames{0};
    std::atomic<GC_ERROR> ending{GC_ERR_SUCCESS};
    std::thread streaming([&] {
        for (;;) {
            const Delivery delivery = Camera().Receive(kFrameWait);
            if (delivery.status != GC_ERR_SUCCESS) {
                ending = delivery.status;
                return;
            }
            ++frames;
            const GC_ERROR status = gentl.DSQueueBuffer(hStream, delivery.buffer);
            if (status != GC_ERR_SUCCESS) {
                ending = status;
                return;
            }
        }
    });
    // A stream that ends first (a frame that does not come within the wait)
    // ends the wait too.
    while (frames < 20 && ending == GC_ERR_SUCCESS)
        std::this_thread::yield();
    const bool streamedBeforeTheClose = ending == GC_ERR_SUCCESS;
    EXPECT_EQ(gentl_.DevClose(Camera().device()), GC_ERR_SUCCESS);
    streaming.join();
    ASSERT_TRUE(streamedBeforeTheClose) << "the stream ended after " << frames << " frames with " << ending;
    // Refused as a module that is gone, or, caught while it closes, as one
    // no longer open.
    EXPECT_TRUE(ending == GC_ERR_ABORT || ending == GC_ERR_INVALID_HANDLE || ending == GC_ERR_NOT_INITIALIZED)
        << ending;

    // What the device held is gone with it: the consumer starts over.
    ConsumerCamera &camera = Camera();
    camera.Forget();
    ASSERT_TRUE(camera.Reopen(hIface_));
    ASSERT_TRUE(camera.Configure(kSmallWidth, kSmallHeight, camera.features().Value("PixelFormat")));
    ASSERT_TRUE(camera.OpenStream());
    ASSERT_TRUE(camera.Start());
    camera.ExpectFrames(3 * kConsumerBufferCount, camera.Expected());
}

} // namespace
} // namespace consumer_test
