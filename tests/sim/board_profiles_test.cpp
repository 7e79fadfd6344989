#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_mcu/camera_driver.h"
#include "platform/os.h"
#include "sim/board_profiles.h"
#include "sim/camera/isp_model.h"
#include "tests/sim/board_test_name.h"

namespace {

struct Profile {
    sim::BoardKind kind;
    const char *socId;        // nullptr: no such file
    const char *chipId;       // nullptr: no such file
    const char *deviceTree;   // camera node name in the device tree, nullptr: none
    const char *mediaDriver;  // driver of the media device with the cameras, nullptr: none
    bool cameraOnCaptureNode; // the camera driver answers on the capture node
};

class EveryProfile : public ::testing::TestWithParam<Profile> {};

std::string uevent(const sim::SimulatedOs &os, dev_t number)
{
    auto &mutableOs = const_cast<sim::SimulatedOs &>(os);
    return mutableOs
        .readFile("/sys/dev/char/" + std::to_string(major(number)) + ":" + std::to_string(minor(number)) + "/uevent",
                  4096)
        .value_or("");
}

TEST_P(EveryProfile, HasItsSystemFilesAndPlacesItsCameras)
{
    const Profile &profile = GetParam();
    sim::BoardOptions options;
    options.cameras = sim::SupportedCameras(2);
    options.cameras[1].modelName = "kwM1920-60xne";
    auto board = sim::MakeBoard(profile.kind, options);
    sim::SimulatedOs &os = board->os();
    EXPECT_STREQ(board->name().c_str(), sim::BoardName(profile.kind));

    auto socId = os.readFile("/sys/devices/soc0/soc_id", 64);
    EXPECT_EQ(socId, profile.socId ? std::optional<std::string>(std::string(profile.socId) + "\n") : std::nullopt);
    auto chipId = os.readFile("/sys/module/tegra_fuse/parameters/tegra_chip_id", 64);
    EXPECT_EQ(chipId, profile.chipId ? std::optional<std::string>(std::string(profile.chipId) + "\n") : std::nullopt);
    if (profile.deviceTree) {
        auto cells = os.glob(std::string("/proc/device-tree/soc@0/*/*/") + profile.deviceTree + "@36/csi_id");
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(os.readFile(cells[1], 8), std::string("\0\0\0\1", 4));
    }

    ASSERT_EQ(board->cameras().size(), 2u);
    for (const sim::PlacedCamera &camera : board->cameras()) {
        SCOPED_TRACE(camera.cameraPath);
        struct stat capture {};
        ASSERT_EQ(os.stat(camera.capturePath, capture), 0);
        EXPECT_TRUE(S_ISCHR(capture.st_mode));
        EXPECT_NE(uevent(os, capture.st_rdev).find("DEVNAME=" + camera.capturePath.substr(5) + "\n"),
                  std::string::npos);
        EXPECT_EQ(board->videoNode(camera.capturePath), camera.capture);
        EXPECT_EQ(camera.cameraPath == camera.capturePath, profile.cameraOnCaptureNode);

        platform::ScopedOs scope(os);
        mcm::CameraDriver driver(camera.cameraPath);
        EXPECT_EQ(driver.getDeviceInformation().modelName, camera.spec.modelName);
        EXPECT_EQ(driver.getDeviceInformation().serialNumber, camera.spec.serialNumber);
    }
    EXPECT_EQ(os.glob("/dev/media*").empty(), profile.mediaDriver == nullptr);
    EXPECT_EQ(os.openDescriptorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, EveryProfile,
    ::testing::Values(Profile{sim::BoardKind::Imx8mm, "i.MX8MM", nullptr, "veltra_camera", nullptr, true},
                      Profile{sim::BoardKind::Imx8mq, "i.MX8MQ", nullptr, "veltra_camera", nullptr, true},
                      Profile{sim::BoardKind::Imx8mpIsi, "i.MX8MP", nullptr, "veltra_camera", "mxc-md", false},
                      Profile{sim::BoardKind::Imx8mpVvcam, "i.MX8MP", nullptr, "veltra_camera_vvcam", nullptr, true},
                      Profile{sim::BoardKind::Tegra186, nullptr, "24", nullptr, nullptr, true},
                      Profile{sim::BoardKind::Tegra194, nullptr, "25", nullptr, nullptr, true},
                      Profile{sim::BoardKind::Tegra210, nullptr, "33", nullptr, nullptr, true},
                      Profile{sim::BoardKind::Generic, nullptr, nullptr, nullptr, "sim-csi2", false}),
    testing_support::BoardTestName());

// What the ISI node of each camera grants for a line wider than any channel
// takes, with the cameras on the given CSI ports.
std::vector<uint32_t> isiGrantedWidths(const std::vector<uint32_t> &ports)
{
    sim::BoardOptions options;
    options.cameras = sim::SupportedCameras(static_cast<unsigned>(ports.size()));
    for (std::size_t i = 0; i < ports.size(); ++i)
        options.cameras[i].csiPort = ports[i];
    auto board = sim::MakeBoard(sim::BoardKind::Imx8mpIsi, options);
    std::vector<uint32_t> widths;
    for (const sim::PlacedCamera &camera : board->cameras()) {
        int fd = board->os().open(camera.capturePath, O_RDWR);
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
        format.fmt.pix_mp.width = 4208;
        format.fmt.pix_mp.height = 3120;
        format.fmt.pix_mp.pixelformat = V4L2_PIX_FMT_YUYV;
        EXPECT_EQ(board->os().ioctl(fd, VIDIOC_TRY_FMT, &format), 0);
        widths.push_back(format.fmt.pix_mp.width);
        board->os().close(fd);
    }
    return widths;
}

TEST(BoardProfiles, IsiChannelZeroTakesWideLinesOnlyWhileChannelOneIsFree)
{
    EXPECT_EQ(isiGrantedWidths({0}), std::vector<uint32_t>{4096});
    EXPECT_EQ(isiGrantedWidths({1}), std::vector<uint32_t>{2048});
    EXPECT_EQ(isiGrantedWidths({0, 1}), (std::vector<uint32_t>{2048, 2048}));
}

TEST(BoardProfiles, CaptureNodesSubstituteTheirFirstFormatForOneTheyCannotCapture)
{
    struct Case {
        sim::BoardKind kind;
        uint32_t unsupported;
        uint32_t substitute;
    };
    const Case cases[] = {
        {sim::BoardKind::Imx8mm, V4L2_PIX_FMT_Y10, V4L2_PIX_FMT_UYVY},
        {sim::BoardKind::Imx8mpIsi, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_YUYV},
        {sim::BoardKind::Imx8mpVvcam, V4L2_PIX_FMT_SBGGR10, V4L2_PIX_FMT_YUYV},
        {sim::BoardKind::Tegra194, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(sim::BoardName(c.kind));
        auto board = sim::MakeBoard(c.kind);
        const sim::PlacedCamera &camera = board->cameras().front();
        int fd = board->os().open(camera.capturePath, O_RDWR);
        v4l2_capability capability{};
        ASSERT_EQ(board->os().ioctl(fd, VIDIOC_QUERYCAP, &capability), 0);
        v4l2_format format{};
        format.type = (capability.device_caps & V4L2_CAP_VIDEO_CAPTURE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE
                                                                        : V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
        format.fmt.pix.width = 640;
        format.fmt.pix.height = 480;
        format.fmt.pix.pixelformat = c.unsupported;
        ASSERT_EQ(board->os().ioctl(fd, VIDIOC_S_FMT, &format), 0) << "no error: another format";
        EXPECT_EQ(format.fmt.pix.pixelformat, c.substitute);
        board->os().close(fd);
    }
}

TEST(BoardProfiles, NamesRoundTrip)
{
    for (sim::BoardKind kind : sim::AllBoardKinds())
        EXPECT_EQ(sim::BoardKindFromName(sim::BoardName(kind)), kind);
    EXPECT_EQ(sim::BoardKindFromName("imx8"), std::nullopt);
}

// Sets an environment variable for the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const char *value) : name_(name)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() { ::unsetenv(name_); }

private:
    const char *name_;
};

TEST(BoardProfiles, TheEnvironmentChoosesBoardAndCameraCount)
{
    struct Case {
        const char *board;
        const char *cameras;
        const char *expectedBoard;
        std::size_t expectedCameras;
        bool complains;
    };
    const Case cases[] = {
        {nullptr, nullptr, "imx8mp-isi", 1, false}, {"nvidia-t210", "2", "nvidia-t210", 2, false},
        {"generic", "0", "generic", 0, false},      {"raspberry", nullptr, "imx8mp-isi", 1, true},
        {"imx8mm", "five", "imx8mm", 1, true},      {"imx8mm", "9", "imx8mm", 1, true},
        {"imx8mm", "-1", "imx8mm", 1, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(std::string(testCase.board ? testCase.board : "-") + " " +
                     (testCase.cameras ? testCase.cameras : "-"));
        ScopedEnvironment board("VELTRA_SIM_BOARD", testCase.board);
        ScopedEnvironment cameras("VELTRA_SIM_CAMERAS", testCase.cameras);
        ::testing::internal::CaptureStderr();
        auto made = sim::MakeBoardFromEnvironment();
        std::string complaint = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(made->name(), testCase.expectedBoard);
        EXPECT_EQ(made->cameras().size(), testCase.expectedCameras);
        EXPECT_EQ(!complaint.empty(), testCase.complains) << complaint;
    }
}

TEST(BoardProfiles, TheEnvironmentChoosesTheFrameRate)
{
    const struct {
        const char *rate;
        double expected;
        bool complains;
    } cases[] = {
        {nullptr, 30, false}, {"1000", 1000, false}, {"12.5", 12.5, false}, {"0", 30, true},
        {"-5", 30, true},     {"fast", 30, true},    {"20001", 30, true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.rate ? testCase.rate : "-");
        ScopedEnvironment rate("VELTRA_SIM_FRAME_RATE", testCase.rate);
        ::testing::internal::CaptureStderr();
        auto made = sim::MakeBoardFromEnvironment();
        std::string complaint = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(made->cameras().size(), 1u);
        EXPECT_EQ(made->cameras().front().capture->framesPerSecond(), testCase.expected);
        EXPECT_EQ(!complaint.empty(), testCase.complains) << complaint;
    }
}

TEST(Board, UnpluggedNodesLeaveTheFileSystemAndAnswerNoMore)
{
    auto board = sim::MakeBoard(sim::BoardKind::Imx8mpIsi);
    sim::SimulatedOs &os = board->os();
    auto media = os.device("/dev/media0");
    ASSERT_NE(media, nullptr);
    board->unplug("/dev/media0");
    EXPECT_EQ(os.device("/dev/media0"), nullptr);
    EXPECT_EQ(media->open(0), -1);
    EXPECT_EQ(errno, ENODEV);
}

// Streams the capture node with one buffer queued.
int startStreaming(sim::SimulatedOs &os, const std::string &path)
{
    const int fd = os.open(path, O_RDWR | O_NONBLOCK);
    v4l2_requestbuffers buffers{};
    buffers.count = 1;
    buffers.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffers.memory = V4L2_MEMORY_MMAP;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(os.ioctl(fd, VIDIOC_REQBUFS, &buffers), 0);
    EXPECT_EQ(os.ioctl(fd, VIDIOC_QBUF, &buffer), 0);
    EXPECT_EQ(os.ioctl(fd, VIDIOC_STREAMON, &type), 0);
    return fd;
}

// Asks the ISP to change its stall state, as a write of SYS_START bit 8 does.
void toggleStall(sim::IspModel &isp)
{
    const uint8_t request[2] = {0x01, 0x00};
    ASSERT_TRUE(isp.write(0x601A, request, sizeof(request)));
}

TEST(Board, ACaptureNodeReceivesFramesOnlyWhileItsCamerasIspIsNotStalled)
{
    sim::BoardOptions options;
    options.framesPerSecond = 0;
    auto board = sim::MakeBoard(sim::BoardKind::Imx8mm, options);
    const sim::PlacedCamera &camera = board->cameras().at(0);
    auto isp = sim::ispOf(camera);
    ASSERT_NE(isp, nullptr) << "the ISP model is at the ISP's address";

    const int fd = startStreaming(board->os(), camera.capturePath);
    toggleStall(*isp);
    EXPECT_TRUE(isp->isStalled());
    EXPECT_FALSE(camera.capture->emitFrame());
    EXPECT_EQ(camera.capture->deliveredFrames(), 0u);
    toggleStall(*isp);
    EXPECT_TRUE(camera.capture->emitFrame());
    board->os().close(fd);
}

TEST(Board, ACaptureNodeReceivesOneFramePerTriggerWhileItsCamerasIspIsInTriggerMode)
{
    sim::BoardOptions options;
    options.framesPerSecond = 0;
    auto board = sim::MakeBoard(sim::BoardKind::Imx8mm, options);
    const sim::PlacedCamera &camera = board->cameras().at(0);
    auto isp = sim::ispOf(camera);
    ASSERT_NE(isp, nullptr);

    const int fd = startStreaming(board->os(), camera.capturePath);
    const uint8_t gpioTriggerInput[2] = {0x00, 0x83}; // TRIGGER_CTRL: MODE 3, GPIO_SEL 8
    ASSERT_TRUE(isp->write(0x1186, gpioTriggerInput, sizeof(gpioTriggerInput)));
    EXPECT_FALSE(camera.capture->emitFrame()) << "no trigger yet";
    isp->setTriggerLine(true);
    EXPECT_TRUE(camera.capture->emitFrame());
    EXPECT_EQ(camera.capture->deliveredFrames(), 1u);
    board->os().close(fd);
}

} // namespace
