#include <fcntl.h>
#include <poll.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "camera_mcu/driver_interface.h"
#include "sim/media_node.h"
#include "sim/simulated_os.h"
#include "sim/video_node.h"
#include "tests/sim/streaming_queue.h"

namespace {

class MediaNodeTopology : public ::testing::Test {
protected:
    MediaNodeTopology()
    {
        sim::MediaGraph graph;
        uint32_t sensor = graph.addEntity("sensor", MEDIA_ENT_F_CAM_SENSOR);
        uint32_t capture = graph.addEntity("capture", MEDIA_ENT_F_IO_V4L);
        uint32_t source = graph.addPad(sensor, MEDIA_PAD_FL_SOURCE);
        graph.linkPads(source, graph.addPad(capture, MEDIA_PAD_FL_SINK));
        graph.addInterface(capture, MEDIA_INTF_T_V4L_VIDEO, makedev(81, 0));
        sim::MediaDeviceInfo info;
        info.driver = "sim-graph";
        os_.addDevice("/dev/media0", std::make_shared<sim::MediaNode>(makedev(239, 0), info, graph));
        fd_ = os_.open("/dev/media0", O_RDWR);
    }
    ~MediaNodeTopology() override { os_.close(fd_); }

    sim::SimulatedOs os_;
    int fd_ = -1;
};

TEST_F(MediaNodeTopology, AnswersCountsFirstAndRecordsSecond)
{
    media_v2_topology topology{};
    ASSERT_EQ(os_.ioctl(fd_, MEDIA_IOC_G_TOPOLOGY, &topology), 0);
    EXPECT_EQ(topology.num_entities, 2u);
    EXPECT_EQ(topology.num_interfaces, 1u);
    EXPECT_EQ(topology.num_pads, 2u);
    EXPECT_EQ(topology.num_links, 2u) << "one data link and one interface link";

    std::vector<media_v2_entity> entities(2);
    std::vector<media_v2_interface> interfaces(1);
    std::vector<media_v2_pad> pads(2);
    std::vector<media_v2_link> links(2);
    topology.ptr_entities = reinterpret_cast<uintptr_t>(entities.data());
    topology.ptr_interfaces = reinterpret_cast<uintptr_t>(interfaces.data());
    topology.ptr_pads = reinterpret_cast<uintptr_t>(pads.data());
    topology.ptr_links = reinterpret_cast<uintptr_t>(links.data());
    ASSERT_EQ(os_.ioctl(fd_, MEDIA_IOC_G_TOPOLOGY, &topology), 0);
    EXPECT_STREQ(entities[1].name, "capture");
    EXPECT_EQ(pads[0].entity_id, entities[0].id);
    EXPECT_EQ(links[0].source_id, pads[0].id);
    EXPECT_EQ(links[0].sink_id, pads[1].id);
    EXPECT_EQ(links[1].flags & MEDIA_LNK_FL_LINK_TYPE, uint32_t{MEDIA_LNK_FL_INTERFACE_LINK});
    EXPECT_EQ(links[1].source_id, interfaces[0].id);
    EXPECT_EQ(interfaces[0].devnode.major, 81u);

    topology.num_pads = 1;
    EXPECT_EQ(os_.ioctl(fd_, MEDIA_IOC_G_TOPOLOGY, &topology), -1);
    EXPECT_EQ(errno, ENOSPC);

    media_device_info info{};
    ASSERT_EQ(os_.ioctl(fd_, MEDIA_IOC_DEVICE_INFO, &info), 0);
    EXPECT_STREQ(info.driver, "sim-graph");
}

class VideoNodeQueue : public ::testing::Test {
protected:
    VideoNodeQueue()
    {
        sim::VideoNodeConfig config;
        config.driver = "sim";
        config.defaultWidth = 64;
        config.defaultHeight = 64;
        config.framesPerSecond = 0;
        node_ = std::make_shared<sim::VideoNode>(makedev(81, 0), config);
        os_.addDevice("/dev/video0", node_);
        fd_ = os_.open("/dev/video0", O_RDWR | O_NONBLOCK);
    }
    ~VideoNodeQueue() override { os_.close(fd_); }

    int request(unsigned long code, void *argument) { return os_.ioctl(fd_, code, argument); }
    v4l2_buffer record(uint32_t index)
    {
        v4l2_buffer buffer{};
        buffer.index = index;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        return buffer;
    }
    bool readable()
    {
        pollfd waiting{fd_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }

    sim::SimulatedOs os_;
    std::shared_ptr<sim::VideoNode> node_;
    int fd_ = -1;
};

TEST_F(VideoNodeQueue, TheDescriptorIsReadableExactlyWhileAFrameWaits)
{
    v4l2_requestbuffers buffers{};
    buffers.count = 2;
    buffers.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffers.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(request(VIDIOC_REQBUFS, &buffers), 0);
    v4l2_buffer first = record(0);
    v4l2_buffer second = record(1);
    ASSERT_EQ(request(VIDIOC_QBUF, &first), 0);
    ASSERT_EQ(request(VIDIOC_QBUF, &second), 0);
    EXPECT_EQ(request(VIDIOC_QBUF, &first), -1) << "already queued";
    v4l2_buffer early = record(0);
    EXPECT_EQ(request(VIDIOC_DQBUF, &early), -1);
    EXPECT_EQ(errno, EINVAL) << "not streaming yet";
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(request(VIDIOC_STREAMON, &type), 0);

    EXPECT_FALSE(readable());
    EXPECT_TRUE(node_->emitFrame());
    EXPECT_TRUE(node_->emitFrame());
    EXPECT_FALSE(node_->emitFrame()) << "no buffer left: the frame is lost";
    EXPECT_TRUE(readable());
    v4l2_buffer done = record(0);
    ASSERT_EQ(request(VIDIOC_DQBUF, &done), 0);
    EXPECT_TRUE(readable()) << "one more waits";
    ASSERT_EQ(request(VIDIOC_DQBUF, &done), 0);
    EXPECT_EQ(done.sequence, 1u);
    EXPECT_FALSE(readable());
    EXPECT_EQ(request(VIDIOC_DQBUF, &done), -1);
    EXPECT_EQ(errno, EAGAIN);

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(request(VIDIOC_S_FMT, &format), -1) << "buffers are allocated";
    EXPECT_EQ(errno, EBUSY);

    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(request(VIDIOC_ENUM_FMT, &description), 0);
    EXPECT_EQ(description.pixelformat, uint32_t{V4L2_PIX_FMT_UYVY});
    description.index = 1;
    EXPECT_EQ(request(VIDIOC_ENUM_FMT, &description), -1) << "one format configured";

    ASSERT_EQ(request(VIDIOC_QBUF, &done), 0);
    EXPECT_TRUE(node_->emitFrame());
    ASSERT_EQ(request(VIDIOC_STREAMOFF, &type), 0);
    EXPECT_EQ(request(VIDIOC_DQBUF, &done), -1) << "streaming off returned the frame to the user";
    EXPECT_EQ(errno, EINVAL);
    ASSERT_EQ(request(VIDIOC_STREAMON, &type), 0);

    int other = os_.open("/dev/video0", O_RDWR);
    EXPECT_EQ(os_.ioctl(other, VIDIOC_REQBUFS, &buffers), -1) << "another descriptor owns the queue";
    EXPECT_EQ(errno, EBUSY);
    os_.close(other);
    EXPECT_TRUE(node_->isStreaming());
}

TEST(VideoNodeFormat, LinesFollowTheNodesAlignmentAndKeepALargerRequestWhereItMay)
{
    struct Case {
        const char *what;
        sim::LineRules rules;
        uint32_t fourcc;
        uint32_t width;
        uint32_t requestedBytesPerLine;
        uint32_t bytesPerLine;
        uint32_t imageSize;
    };
    constexpr uint32_t kHeight = 100;
    const Case cases[] = {
        {"packed", {}, V4L2_PIX_FMT_UYVY, 968, 0, 1936, 1936 * kHeight},
        {"request ignored", {}, V4L2_PIX_FMT_UYVY, 968, 4096, 1936, 1936 * kHeight},
        {"64-byte lines", {64, true}, V4L2_PIX_FMT_UYVY, 968, 0, 1984, 1984 * kHeight},
        {"256-byte lines", {256, true}, V4L2_PIX_FMT_UYVY, 968, 0, 2048, 2048 * kHeight},
        {"aligned already", {64, true}, V4L2_PIX_FMT_UYVY, 960, 0, 1920, 1920 * kHeight},
        {"request kept, then aligned", {64, true}, V4L2_PIX_FMT_UYVY, 960, 1930, 1984, 1984 * kHeight},
        {"request below the line", {1, true}, V4L2_PIX_FMT_UYVY, 960, 100, 1920, 1920 * kHeight},
        {"4:2:0 chroma lines padded alike", {64, true}, V4L2_PIX_FMT_NV12, 1000, 0, 1024, 1024 * kHeight * 3 / 2},
        {"packed 10-bit raw", {}, V4L2_PIX_FMT_SBGGR10P, 1000, 0, 1250, 1250 * kHeight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::VideoNodeConfig config;
        config.driver = "sim";
        config.pixelFormats = {c.fourcc};
        config.lineRules = c.rules;
        config.frameSizes.widthStep = 1;
        sim::VideoNode node(makedev(81, 0), config);
        sim::SimulatedOs os;
        os.addDevice("/dev/video0", std::shared_ptr<sim::VideoNode>(&node, [](sim::VideoNode *) {}));
        int fd = os.open("/dev/video0", O_RDWR);
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix = {c.width, kHeight, c.fourcc, V4L2_FIELD_NONE, c.requestedBytesPerLine, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(os.ioctl(fd, VIDIOC_S_FMT, &format), 0);
        EXPECT_EQ(format.fmt.pix.width, c.width);
        EXPECT_EQ(format.fmt.pix.bytesperline, c.bytesPerLine);
        EXPECT_EQ(format.fmt.pix.sizeimage, c.imageSize);
        os.close(fd);
    }
}

TEST_F(VideoNodeQueue, PollReportsAnErrorWhileTheQueueDoesNotStream)
{
    auto pollNow = [](int fd) {
        pollfd waiting{fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1 ? waiting.revents : 0;
    };
    EXPECT_EQ(pollNow(fd_) & POLLERR, POLLERR) << "no buffers yet";
    v4l2_requestbuffers buffers{};
    buffers.count = 1;
    buffers.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffers.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(request(VIDIOC_REQBUFS, &buffers), 0);
    v4l2_buffer first = record(0);
    ASSERT_EQ(request(VIDIOC_QBUF, &first), 0);
    EXPECT_EQ(pollNow(fd_) & POLLERR, POLLERR) << "buffers queued, not streaming";
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(request(VIDIOC_STREAMON, &type), 0);
    EXPECT_EQ(pollNow(fd_), 0) << "streaming, nothing captured";
    int other = os_.open("/dev/video0", O_RDWR);
    EXPECT_EQ(pollNow(other) & POLLERR, POLLERR) << "a descriptor that does not own the queue";
    os_.close(other);

    // A wait under way when streaming stops ends, and so does every later one.
    std::thread waiter([this] {
        pollfd waiting{fd_, POLLIN, 0};
        EXPECT_EQ(::poll(&waiting, 1, -1), 1);
    });
    ASSERT_EQ(request(VIDIOC_STREAMOFF, &type), 0);
    waiter.join();
    EXPECT_EQ(pollNow(fd_) & POLLERR, POLLERR);

    ASSERT_EQ(request(VIDIOC_QBUF, &first), 0);
    ASSERT_EQ(request(VIDIOC_STREAMON, &type), 0);
    EXPECT_TRUE(node_->emitFrame());
    EXPECT_EQ(pollNow(fd_), POLLIN) << "streaming again";
}

// The frame thread's frames are announced when they complete, never before:
// whoever the descriptor wakes finds a frame whose timestamp has passed, and
// dequeues it at once.
TEST(VideoNodeFrameThread, AFrameIsAnnouncedNoEarlierThanItsTimestamp)
{
    sim::VideoNodeConfig config;
    config.driver = "sim";
    config.defaultWidth = 64;
    config.defaultHeight = 64;
    config.framesPerSecond = 200;
    // Long enough for any waiter to notice a frame announced too early.
    config.frameCompletionDelay = std::chrono::milliseconds(100);
    sim::SimulatedOs os;
    os.addDevice("/dev/video0", std::make_shared<sim::VideoNode>(makedev(81, 0), config));
    const int fd = os.open("/dev/video0", O_RDWR | O_NONBLOCK);
    ASSERT_NO_FATAL_FAILURE(testing_support::StreamWithQueuedBuffers(os, fd, 2));

    for (int frame = 0; frame < 10; ++frame) {
        pollfd waiting{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        v4l2_buffer done{};
        done.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        done.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(os.ioctl(fd, VIDIOC_DQBUF, &done), 0) << "frame " << frame;
        const bool notLater = done.timestamp.tv_sec < now.tv_sec ||
                              (done.timestamp.tv_sec == now.tv_sec && done.timestamp.tv_usec <= now.tv_nsec / 1000);
        EXPECT_TRUE(notLater) << "frame " << frame << " was announced before its timestamp";
        ASSERT_EQ(os.ioctl(fd, VIDIOC_QBUF, &done), 0);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(os.ioctl(fd, VIDIOC_STREAMOFF, &type), 0);
    os.close(fd);
}

TEST_F(VideoNodeQueue, UnknownRequestsGoToTheCompanion)
{
    class Companion : public sim::DeviceNode {
    public:
        Companion() : DeviceNode(makedev(81, 0)) {}
        int ioctl(int, unsigned long request, void *) override
        {
            last = request;
            return 0;
        }
        unsigned long last = 0;
    };
    EXPECT_EQ(request(VELTRA_IOC_GET_VERSION, nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);
    auto companion = std::make_shared<Companion>();
    node_->attachCompanion(companion);
    EXPECT_EQ(request(VELTRA_IOC_GET_VERSION, nullptr), 0);
    EXPECT_EQ(companion->last, VELTRA_IOC_GET_VERSION);
}

} // namespace
