#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "capture/v4l2/error.h"
#include "capture/v4l2/video_device.h"
#include "sim/frame_pattern.h"
#include "tests/capture/board_fixture.h"

namespace {

using testing_support::OnBoard;

constexpr uint32_t kSinglePlanarType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
constexpr uint32_t kMultiPlanarType = V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
constexpr uint32_t kGainControl = V4L2_CID_GAIN;
// Two more controls of the user class, after the gain in id order.
constexpr uint32_t kDisabledControl = V4L2_CID_GAIN + 1;
constexpr uint32_t kLongNameControl = V4L2_CID_GAIN + 13;

sim::VideoNodeConfig captureConfig(uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING)
{
    sim::VideoNodeConfig config;
    config.driver = "sim-capture";
    config.capabilities = capabilities;
    config.pixelFormats = {V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_NV12};
    config.defaultWidth = 640;
    config.defaultHeight = 480;
    config.controls = {{kGainControl, "Gain", 0, 100, 1, 10},
                       {kDisabledControl, "Exposure", 0, 100, 1, 10, V4L2_CTRL_FLAG_DISABLED},
                       {kLongNameControl, "Gain Boost", 0, 1, 1, 0}};
    config.framesPerSecond = 0; // frames only when the test emits them
    return config;
}

// A board with one capture node at /dev/video0.
struct CaptureBoard {
    explicit CaptureBoard(const sim::VideoNodeConfig &config = captureConfig())
        : onBoard(std::make_unique<sim::Board>("test")), node(onBoard.board().addVideoNode(config).node)
    {
    }

    std::unique_ptr<V4L2::VideoDevice> open(V4L2::BufferTypeSelector selector = V4L2::StandardBufferTypeSelector)
    {
        return V4L2::OpenVideoDevice("/dev/video0", std::move(selector));
    }

    OnBoard onBoard;
    std::shared_ptr<sim::VideoNode> node;
};

// The number of mappings of simulated buffer memory in this process.
int mappedBufferCount()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("sim-video-buffer") != std::string::npos)
            ++count;
    return count;
}

template <typename Call>
V4L2::Error errorOf(Call call)
{
    try {
        call();
    } catch (const V4L2::Error &error) {
        return error;
    }
    ADD_FAILURE() << "no V4L2::Error thrown";
    return V4L2::Error(0, "none");
}

TEST(V4L2VideoDevice, OpeningAMissingPathNamesThePathAndTheSystemMessage)
{
    CaptureBoard board;
    V4L2::Error error = errorOf([] { V4L2::OpenVideoDevice("/dev/video9", V4L2::StandardBufferTypeSelector); });
    EXPECT_STREQ(error.what(), "Failed to open device /dev/video9: No such file or directory");
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_EQ(error.code().category(), std::generic_category());
}

TEST(V4L2VideoDevice, RefusesNodesThatAreNoStreamingCaptureDevices)
{
    struct Case {
        const char *name;
        uint32_t capabilities;
        int queryCapError;
        const char *expected;
        int expectedErrno;
    };
    const Case cases[] = {
        {"QUERYCAP refused", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, EINVAL,
         "device is no V4L2 device: Invalid argument", EINVAL},
        {"QUERYCAP failing", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, EIO,
         "VIDIOC_QUERYCAP failed: Input/output error", EIO},
        {"output node", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, 0,
         "device is no video capture device: Invalid argument", EINVAL},
        {"memory-to-memory node", V4L2_CAP_VIDEO_M2M | V4L2_CAP_STREAMING, 0,
         "device is no video capture device: Invalid argument", EINVAL},
        {"no streaming I/O", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, 0,
         "device does not support streaming I/O: Invalid argument", EINVAL},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CaptureBoard board(captureConfig(testCase.capabilities));
        if (testCase.queryCapError != 0)
            board.node->failIoctl(VIDIOC_QUERYCAP, testCase.queryCapError);
        V4L2::Error error = errorOf([&] { board.open(); });
        EXPECT_STREQ(error.what(), testCase.expected);
        EXPECT_EQ(error.code().value(), testCase.expectedErrno);
        EXPECT_EQ(board.onBoard.os().openDescriptorCount(), 0u) << "the descriptor is closed again";
    }
}

TEST(V4L2VideoDevice, ANodeThatRefusesToOpenReportsTheSystemError)
{
    CaptureBoard board;
    board.node->failOpen(EBUSY);
    V4L2::Error error = errorOf([&] { board.open(); });
    EXPECT_STREQ(error.what(), "Failed to open device /dev/video0: Device or resource busy");
}

TEST(V4L2VideoDevice, BufferTypeFollowsTheSelector)
{
    CaptureBoard multiPlanar(
        captureConfig(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING));
    EXPECT_EQ(multiPlanar.open()->GetBufferType(), kMultiPlanarType);
    EXPECT_EQ(multiPlanar.open(V4L2::SinglePlanarBufferTypeSelector)->GetBufferType(), kSinglePlanarType);
    EXPECT_TRUE(multiPlanar.open()->GetCapabilities().IsMultiPlanar());

    CaptureBoard singlePlanar;
    auto device = singlePlanar.open();
    EXPECT_EQ(device->GetBufferType(), kSinglePlanarType);
    EXPECT_EQ(device->GetDriverName(), "sim-capture");
    EXPECT_EQ(device->GetCapabilities().GetWord(), V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING)
        << "the node's own word";
}

// A driver that answers VIDIOC_QUERYCAP with the given device and node words.
class CapabilityIoDevice : public V4L2::IIoDevice {
public:
    CapabilityIoDevice(uint32_t deviceWord, uint32_t nodeWord) : deviceWord_(deviceWord), nodeWord_(nodeWord) {}
    V4L2::IoctlResult ioctl(unsigned long request, void *argument) override
    {
        if (request != VIDIOC_QUERYCAP)
            return {-1, ENOTTY};
        auto *capability = static_cast<v4l2_capability *>(argument);
        capability->capabilities = deviceWord_;
        capability->device_caps = nodeWord_;
        return {0, 0};
    }
    V4L2::MemoryMapping mmap(std::size_t, int, int, off_t) override { return {}; }
    int fd() const override { return -1; }

private:
    uint32_t deviceWord_;
    uint32_t nodeWord_;
};

TEST(V4L2VideoDevice, CapabilitiesComeFromTheNodesWordWhenTheDriverReportsOne)
{
    constexpr uint32_t capture = V4L2_CAP_VIDEO_CAPTURE;
    constexpr uint32_t captureMplane = V4L2_CAP_VIDEO_CAPTURE_MPLANE;
    constexpr uint32_t output = V4L2_CAP_VIDEO_OUTPUT;
    constexpr uint32_t streaming = V4L2_CAP_STREAMING;
    constexpr uint32_t nodeWord = V4L2_CAP_DEVICE_CAPS;
    struct Case {
        const char *name;
        uint32_t deviceWord, nodeWord;
        const char *error; // nullptr: opens
        uint32_t bufferType;
    };
    const Case cases[] = {
        {"single-planar node of a device with a multi-planar node", capture | captureMplane | streaming | nodeWord,
         capture | streaming, nullptr, kSinglePlanarType},
        {"multi-planar node of a device with a single-planar node", capture | captureMplane | streaming | nodeWord,
         captureMplane | streaming, nullptr, kMultiPlanarType},
        {"output node of a device that also captures", capture | output | streaming | nodeWord, output | streaming,
         "device is no video capture device: Invalid argument", 0},
        {"node without streaming on a device that streams", capture | streaming | nodeWord, capture,
         "device does not support streaming I/O: Invalid argument", 0},
        {"no node word: the device's word holds", capture | captureMplane | streaming, output, nullptr,
         kMultiPlanarType},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto io = std::make_shared<CapabilityIoDevice>(testCase.deviceWord, testCase.nodeWord);
        if (testCase.error != nullptr) {
            V4L2::Error error = errorOf([&] { V4L2::VideoDevice(io, V4L2::StandardBufferTypeSelector); });
            EXPECT_STREQ(error.what(), testCase.error);
            continue;
        }
        V4L2::VideoDevice device(io, V4L2::StandardBufferTypeSelector);
        EXPECT_EQ(device.GetBufferType(), testCase.bufferType);
        EXPECT_EQ(device.GetCapabilities().GetWord() & V4L2_CAP_DEVICE_CAPS, 0u);
    }
}

TEST(V4L2VideoDevice, TryFormatLeavesTheFormatAndSetFormatChangesIt)
{
    CaptureBoard board;
    auto device = board.open();
    v4l2_format format = device->GetFormat();
    EXPECT_EQ(format.fmt.pix.pixelformat, V4L2_PIX_FMT_UYVY);
    EXPECT_EQ(format.fmt.pix.width, 640u);

    format.fmt.pix.pixelformat = V4L2_PIX_FMT_NV12;
    format.fmt.pix.width = 1280;
    format.fmt.pix.height = 720;
    device->TryFormat(format);
    EXPECT_EQ(format.fmt.pix.sizeimage, 1280u * 720u * 3 / 2);
    EXPECT_EQ(device->GetFormat().fmt.pix.pixelformat, V4L2_PIX_FMT_UYVY);

    device->SetFormat(format);
    EXPECT_EQ(device->GetFormat().fmt.pix.pixelformat, V4L2_PIX_FMT_NV12);
    EXPECT_EQ(device->GetFormat().fmt.pix.width, 1280u);

    board.node->failIoctl(VIDIOC_S_FMT, EBUSY, 1);
    EXPECT_STREQ(errorOf([&] { device->SetFormat(format); }).what(),
                 "Failed to set capture image format: Device or resource busy");
    board.node->failIoctl(VIDIOC_TRY_FMT, EINVAL, 1);
    EXPECT_STREQ(errorOf([&] { device->TryFormat(format); }).what(),
                 "Failed to try capture image format: Invalid argument");
    board.node->failIoctl(VIDIOC_G_FMT, EIO, 1);
    EXPECT_STREQ(errorOf([&] { device->GetFormat(); }).what(),
                 "Failed to get capture image format: Input/output error");
}

TEST(V4L2VideoDevice, FrameSizesEndAtTheFirstInvalidIndex)
{
    CaptureBoard board;
    auto device = board.open();
    auto sizes = device->GetFrameSizes(V4L2_PIX_FMT_UYVY);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].type, static_cast<uint32_t>(V4L2_FRMSIZE_TYPE_STEPWISE));
    EXPECT_EQ(sizes[0].stepwise.max_width, 4208u);
    EXPECT_TRUE(device->GetFrameSizes(V4L2_PIX_FMT_YUYV).empty());

    board.node->failIoctl(VIDIOC_ENUM_FRAMESIZES, EIO, 1);
    EXPECT_STREQ(errorOf([&] { device->GetFrameSizes(V4L2_PIX_FMT_UYVY); }).what(),
                 "Failed to get framesize: Input/output error");
}

TEST(V4L2VideoDevice, FindControlMatchesWholeNamesOfEnabledControlsOnly)
{
    CaptureBoard board;
    auto device = board.open();
    EXPECT_EQ(device->FindControl("Gain"), kGainControl);
    EXPECT_EQ(device->FindControl("Gain Boost"), kLongNameControl);
    EXPECT_EQ(device->FindControl("Exposure"), std::nullopt) << "disabled";
    EXPECT_EQ(device->FindControl("Gai"), std::nullopt);
    EXPECT_EQ(device->FindControl("Low Latency Mode"), std::nullopt);

    board.node->failIoctl(VIDIOC_QUERYCTRL, EIO, 1);
    EXPECT_STREQ(errorOf([&] { device->FindControl("Gain"); }).what(),
                 "Failed to query V4L2 controls: Input/output error");
}

TEST(V4L2VideoDevice, SetControlReportsIdAndValueOnFailure)
{
    CaptureBoard board;
    auto device = board.open();
    device->SetControl(kGainControl, 42);
    EXPECT_EQ(board.node->controlValue(kGainControl), 42);

    V4L2::Error error = errorOf([&] { device->SetControl(kGainControl, -5); });
    EXPECT_EQ(std::string(error.what()), "Failed to set control with ID " + std::to_string(kGainControl) +
                                             " to value -5: Numerical result out of range");
}

class V4L2Buffers : public ::testing::TestWithParam<uint32_t> {
protected:
    V4L2Buffers() : board_(captureConfig(GetParam() | V4L2_CAP_STREAMING)), device_(board_.open()) {}

    CaptureBoard board_;
    std::unique_ptr<V4L2::VideoDevice> device_;
};

TEST_P(V4L2Buffers, AFrameTravelsFromTheDriverIntoTheMappedBuffer)
{
    auto buffers = device_->RequestBuffers(4);
    ASSERT_EQ(buffers.size(), 4u);
    const uint64_t imageSize = 640 * 480 * 2;
    for (uint32_t i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(buffers[i]->GetIndex(), i);
        ASSERT_EQ(buffers[i]->GetPlanes().size(), 1u);
        EXPECT_EQ(buffers[i]->GetPlanes()[0].length, imageSize);
    }

    device_->QueueBuffer(*buffers[2]);
    device_->QueueBuffer(*buffers[0]);
    device_->StreamOn();
    EXPECT_EQ(device_->DequeueBuffer(), nullptr) << "nothing captured yet";
    ASSERT_TRUE(board_.node->emitFrame());

    V4L2::VideoBuffer *done = device_->DequeueBuffer();
    ASSERT_EQ(done, buffers[2].get());
    const auto &plane = done->GetPlanes()[0];
    EXPECT_EQ(plane.bytesUsed, imageSize);
    const sim::NodeFormat format = board_.node->currentFormat();
    EXPECT_TRUE(
        sim::MatchesFrame(plane.address, plane.bytesUsed, {format.width, format.height, format.pixelFormat}, 0));
    EXPECT_EQ(done->GetFrameInfo().sequence, 0u);
    EXPECT_TRUE(done->GetFrameInfo().valid);
    EXPECT_GT(done->GetFrameInfo().timestampNs, 0u);

    device_->StreamOff();
    EXPECT_TRUE(device_->RequestBuffers(0).empty());
}

TEST_P(V4L2Buffers, AFrameTheDriverFlagsAsErroneousIsNotValid)
{
    auto buffers = device_->RequestBuffers(2);
    board_.node->setFrameFaults({0, 1, std::nullopt});
    device_->QueueBuffer(*buffers[0]);
    device_->StreamOn();
    board_.node->emitFrame();
    V4L2::VideoBuffer *done = device_->DequeueBuffer();
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->GetFrameInfo().valid);
}

TEST_P(V4L2Buffers, ABufferQueuedBehindTheDevicesBackIsNotReturned)
{
    auto buffers = device_->RequestBuffers(2);
    v4l2_plane planes[1] = {};
    v4l2_buffer record{};
    record.index = 1;
    record.type = device_->GetBufferType();
    record.memory = V4L2_MEMORY_MMAP;
    record.m.planes = planes;
    record.length = 1;
    ASSERT_EQ(platform::os().ioctl(device_->GetFd(), VIDIOC_QBUF, &record), 0);
    device_->StreamOn();
    board_.node->emitFrame();
    EXPECT_EQ(device_->DequeueBuffer(), nullptr);
}

TEST_P(V4L2Buffers, AFailedMappingReleasesTheBuffersMappedSoFar)
{
    int before = mappedBufferCount();
    board_.node->failIoctl(VIDIOC_QUERYBUF, EIO, -1, 2);
    V4L2::Error error = errorOf([&] { device_->RequestBuffers(3); });
    EXPECT_STREQ(error.what(), "VIDIOC_QUERYBUF failed: Input/output error");
    EXPECT_EQ(mappedBufferCount(), before + 3) << "only the driver's own view of its three buffers";
    device_.reset();
    EXPECT_EQ(mappedBufferCount(), before);
}

TEST_P(V4L2Buffers, RequestAndStreamFailuresCarryTheirTexts)
{
    EXPECT_STREQ(errorOf([&] { device_->StreamOn(); }).what(), "Failed to start stream: Invalid argument");
    board_.node->failIoctl(VIDIOC_REQBUFS, EINVAL, 1);
    EXPECT_STREQ(errorOf([&] { device_->RequestBuffers(4); }).what(),
                 "Video device does not support memory mapping: Invalid argument");
    board_.node->failIoctl(VIDIOC_REQBUFS, ENOMEM, 1);
    EXPECT_STREQ(errorOf([&] { device_->RequestBuffers(4); }).what(), "VIDIOC_REQBUFS failed: Cannot allocate memory");
    board_.node->failIoctl(VIDIOC_STREAMOFF, EIO, 1);
    EXPECT_STREQ(errorOf([&] { device_->StreamOff(); }).what(), "Failed to turn off stream: Input/output error");

    auto buffers = device_->RequestBuffers(1);
    board_.node->failIoctl(VIDIOC_QBUF, EINVAL, 1);
    EXPECT_STREQ(errorOf([&] { device_->QueueBuffer(*buffers[0]); }).what(),
                 "Failed to queue buffer 0: Invalid argument");
    board_.node->failIoctl(VIDIOC_DQBUF, EIO, 1);
    EXPECT_STREQ(errorOf([&] { device_->DequeueBuffer(); }).what(), "VIDIOC_DQBUF failed: Input/output error");
}

TEST_P(V4L2Buffers, InterruptedRequestsAreRepeated)
{
    board_.node->interruptIoctl(VIDIOC_REQBUFS, 3);
    board_.node->interruptIoctl(VIDIOC_DQBUF, 2);
    auto buffers = device_->RequestBuffers(2);
    EXPECT_EQ(buffers.size(), 2u);
    device_->QueueBuffer(*buffers[0]);
    device_->StreamOn();
    EXPECT_EQ(device_->DequeueBuffer(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BufferApis, V4L2Buffers,
                         ::testing::Values(V4L2_CAP_VIDEO_CAPTURE, V4L2_CAP_VIDEO_CAPTURE_MPLANE),
                         [](const auto &caseInfo) {
                             return caseInfo.param == V4L2_CAP_VIDEO_CAPTURE ? "SinglePlanar" : "MultiPlanar";
                         });

TEST(V4L2VideoDevice, ExportBufferHandsOutTheBuffersMemory)
{
    CaptureBoard board;
    auto device = board.open();
    auto buffers = device->RequestBuffers(2);
    platform::UniqueFd<platform::CloseDirectly> exported = device->ExportBuffer(1);
    ASSERT_TRUE(exported);
    struct stat status {};
    ASSERT_EQ(::fstat(exported.get(), &status), 0);
    EXPECT_GE(static_cast<uint64_t>(status.st_size), buffers[1]->GetPlanes()[0].length);
    EXPECT_EQ(::fcntl(exported.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "never inherited by a child";
    EXPECT_FALSE(device->ExportBuffer(5)) << "no exception, an invalid descriptor";
}

// An I/O device whose driver answers with scripted records.
class ScriptedIoDevice : public V4L2::IIoDevice {
public:
    V4L2::IoctlResult ioctl(unsigned long request, void *argument) override
    {
        switch (request) {
        case VIDIOC_QUERYCAP:
            static_cast<v4l2_capability *>(argument)->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            return {0, 0};
        case VIDIOC_REQBUFS:
            static_cast<v4l2_requestbuffers *>(argument)->count = 2;
            return {0, 0};
        case VIDIOC_QUERYBUF:
            static_cast<v4l2_buffer *>(argument)->length = 4096;
            return {0, 0};
        case VIDIOC_QBUF:
            return {0, 0};
        case VIDIOC_DQBUF:
            static_cast<v4l2_buffer *>(argument)->index = dequeuedIndex;
            return {0, 0};
        default:
            return {-1, ENOTTY};
        }
    }
    V4L2::MemoryMapping mmap(std::size_t, int, int, off_t) override { return {}; }
    int fd() const override { return -1; }

    uint32_t dequeuedIndex = 0;
};

TEST(V4L2VideoDevice, AnIndexBeyondTheGrantedBuffersIsAnError)
{
    auto io = std::make_shared<ScriptedIoDevice>();
    V4L2::VideoDevice device(io, V4L2::StandardBufferTypeSelector);
    auto buffers = device.RequestBuffers(4);
    ASSERT_EQ(buffers.size(), 2u) << "the driver granted fewer";
    io->dequeuedIndex = 2;
    try {
        device.DequeueBuffer();
        FAIL() << "no GrabBufferIndexError";
    } catch (const V4L2::GrabBufferIndexError &error) {
        EXPECT_EQ(error.GetHighestValidIndex(), 1u);
        EXPECT_EQ(error.code().value(), ERANGE);
        EXPECT_STREQ(error.what(), "Got unexpected buffer index 2: Numerical result out of range");
    }

    V4L2::VideoBuffer stranger(7, {});
    EXPECT_THROW(device.QueueBuffer(stranger), std::out_of_range);
}

// Passes every call on to the board's seam.
class ForwardingOs : public platform::Os {
public:
    explicit ForwardingOs(platform::Os &inner) : inner_(inner) {}
    int open(const std::string &path, int flags) override { return inner_.open(path, flags); }
    int close(int fd) override { return inner_.close(fd); }
    int ioctl(int fd, unsigned long request, void *argument) override { return inner_.ioctl(fd, request, argument); }
    void *mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override
    {
        return inner_.mmap(length, protection, flags, fd, offset);
    }
    int munmap(void *address, std::size_t length) override { return inner_.munmap(address, length); }
    int stat(const std::string &path, struct stat &result) override { return inner_.stat(path, result); }
    std::optional<std::string> readFile(const std::string &path, std::size_t maxBytes) override
    {
        return inner_.readFile(path, maxBytes);
    }
    std::vector<std::string> glob(const std::string &pattern) override { return inner_.glob(pattern); }

private:
    platform::Os &inner_;
};

// Refuses every mapping after the first `allowed` ones.
class MappingRefusingOs : public ForwardingOs {
public:
    MappingRefusingOs(platform::Os &inner, int allowed) : ForwardingOs(inner), inner_(inner), allowed_(allowed) {}
    void *mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override
    {
        if (allowed_-- > 0)
            return inner_.mmap(length, protection, flags, fd, offset);
        errno = ENOMEM;
        return MAP_FAILED;
    }

private:
    platform::Os &inner_;
    int allowed_;
};

TEST(V4L2VideoDevice, ARefusedMappingIsAnErrorAndReleasesTheEarlierMappings)
{
    CaptureBoard board;
    auto device = board.open();
    int before = mappedBufferCount();
    {
        MappingRefusingOs refusing(board.onBoard.os(), 1);
        platform::ScopedOs scope(refusing);
        V4L2::Error error = errorOf([&] { device->RequestBuffers(3); });
        EXPECT_STREQ(error.what(), "Mapping memory failed: Cannot allocate memory");
        EXPECT_EQ(error.code().value(), ENOMEM);
    }
    device.reset();
    EXPECT_EQ(mappedBufferCount(), before);

    V4L2::VideoBuffer unmapped(0, {});
    EXPECT_THROW(unmapped.SetBytesUsed(0, 1), std::out_of_range);
}

TEST(V4L2IoDevice, RepeatsARequestInterruptedBeforeTheDriver)
{
    CaptureBoard board;
    V4L2::IoDevice io("/dev/video0", O_RDWR);
    board.node->interruptIoctl(VIDIOC_QUERYCAP, 5);
    v4l2_capability capability{};
    V4L2::IoctlResult outcome = io.ioctl(VIDIOC_QUERYCAP, &capability);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.error, 0) << "the interruptions never reach the caller";
    EXPECT_STREQ(reinterpret_cast<const char *>(capability.driver), "sim-capture");
}

} // namespace
