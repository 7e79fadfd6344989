#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/v4l2/device_enumeration.h"
#include "tests/capture/board_fixture.h"

namespace {

using testing_support::camerasOnly;
using testing_support::OnBoard;
using Paths = std::vector<std::string>;

Paths mediaPathsOf(const V4L2::EnumerateResult &result)
{
    Paths paths;
    for (const auto &device : result.mediaDevices)
        paths.push_back(device.GetPath());
    return paths;
}

TEST(EnumerateDevices, ABoardWithoutMediaNodesStillListsItsVideoNodes)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mm, camerasOnly(2)));
    V4L2::EnumerateResult result = V4L2::EnumerateDevices();
    EXPECT_TRUE(result.mediaDevices.empty());
    EXPECT_EQ(result.videoNodes, (Paths{"/dev/video0", "/dev/video1"}));
    EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u) << "video nodes are not opened";
}

TEST(EnumerateDevices, SkipsUnreadableMediaNodesAndKeepsPathOrder)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Generic, camerasOnly(2)));
    auto unreadable = std::dynamic_pointer_cast<sim::SimulatedNode>(onBoard.os().device("/dev/media1"));
    ASSERT_NE(unreadable, nullptr);
    unreadable->failIoctl(MEDIA_IOC_G_TOPOLOGY, EIO);
    EXPECT_EQ(mediaPathsOf(V4L2::EnumerateDevices()), (Paths{"/dev/media0", "/dev/media2"}));

    unreadable->clearFaults();
    unreadable->failOpen(EACCES);
    EXPECT_EQ(mediaPathsOf(V4L2::EnumerateDevices()), (Paths{"/dev/media0", "/dev/media2"}));
}

TEST(EnumerateDevices, AnEmptySystemYieldsNothing)
{
    OnBoard onBoard(std::make_unique<sim::Board>("empty"));
    V4L2::EnumerateResult result = V4L2::EnumerateDevices();
    EXPECT_TRUE(result.mediaDevices.empty());
    EXPECT_TRUE(result.videoNodes.empty());
}

TEST(ProbeVideoDriverNames, KeepsOnlyStreamingCaptureNodesOfTheExactDriver)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Tegra194, camerasOnly(2)));
    sim::VideoNodeConfig output;
    output.driver = "tegra-video";
    output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    onBoard.board().addVideoNode(output); // /dev/video2
    sim::VideoNodeConfig similar;
    similar.driver = "tegra-video2";
    onBoard.board().addVideoNode(similar); // /dev/video3
    const Paths all = {"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3", "/dev/video9"};

    EXPECT_EQ(V4L2::ProbeVideoDriverNames(all, "tegra-video"), (Paths{"/dev/video0", "/dev/video1"}));
    EXPECT_EQ(V4L2::ProbeVideoDriverNames(all, "tegra-vid"), Paths{});
    EXPECT_EQ(V4L2::ProbeVideoDriverNames(all, "mx6s-csi"), Paths{});
    EXPECT_EQ(V4L2::ProbeVideoDriverNames(all, ""), (Paths{"/dev/video2", "/dev/video9"}))
        << "nodes that cannot be used count as the empty name";

    onBoard.board().videoNode("/dev/video1")->failOpen(EBUSY);
    EXPECT_EQ(V4L2::ProbeVideoDriverNames(all, "tegra-video"), Paths{"/dev/video0"});
    EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
}

// The generic board's receivers have an image node and an embedded-data node
// of one device: the capabilities word of both names image capture, the
// metadata node's own word does not.
TEST(ProbeVideoDriverNames, JudgesEachNodeByItsOwnCapabilities)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Generic, camerasOnly(2)));
    const Paths all = V4L2::EnumerateDevices().videoNodes;
    ASSERT_EQ(all.size(), 5u) << "a codec node, then an image and a metadata node per camera";

    int metadata = onBoard.os().open(all[2], O_RDWR);
    v4l2_capability capability{};
    ASSERT_EQ(onBoard.os().ioctl(metadata, VIDIOC_QUERYCAP, &capability), 0);
    onBoard.os().close(metadata);
    EXPECT_EQ(capability.capabilities & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_DEVICE_CAPS),
              uint32_t{V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_DEVICE_CAPS});
    EXPECT_EQ(capability.device_caps, uint32_t{V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING});

    Paths images;
    for (const sim::PlacedCamera &camera : onBoard.board().cameras())
        images.push_back(camera.capturePath);
    EXPECT_EQ(V4L2::ProbeVideoDriverNames(all, "sim-csi2"), images);
}

TEST(ResolveCharDeviceNode, ReadsTheDeviceNameFromTheUeventFile)
{
    OnBoard onBoard(std::make_unique<sim::Board>("uevents"));
    sim::SimulatedOs &os = onBoard.os();
    os.addFile("/sys/dev/char/81:3/uevent", "MAJOR=81\nMINOR=3\nDEVNAME=video3\nDEVNAME=other\n");
    os.addFile("/sys/dev/char/81:4/uevent", "MAJOR=81\nMINOR=4\n");
    os.addFile("/sys/dev/char/81:5/uevent", "MAJOR=81\nDEVNAME=\n");
    os.addFile("/sys/dev/char/81:6/uevent", "DEVNAME=v4l/by-path/cam");

    EXPECT_EQ(V4L2::ResolveCharDeviceNode(81, 3), "/dev/video3");
    EXPECT_EQ(V4L2::ResolveCharDeviceNode(81, 6), "/dev/v4l/by-path/cam");
    for (unsigned minor : {4u, 5u, 7u}) {
        SCOPED_TRACE(minor);
        try {
            V4L2::ResolveCharDeviceNode(81, minor);
            ADD_FAILURE() << "resolved";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()),
                      "Could not resolve major:minor (81:" + std::to_string(minor) + ") to device node");
        }
    }
}

TEST(GlobPaths, ListsMatchesInSortedOrder)
{
    OnBoard onBoard(std::make_unique<sim::Board>("glob"));
    onBoard.os().addFile("/dev/video10", "");
    onBoard.os().addFile("/dev/video2", "");
    onBoard.os().addFile("/dev/video1", "");
    EXPECT_EQ(V4L2::GlobPaths("/dev/video*"), (Paths{"/dev/video1", "/dev/video10", "/dev/video2"}));
    EXPECT_TRUE(V4L2::GlobPaths("/dev/media*").empty());
}

} // namespace
