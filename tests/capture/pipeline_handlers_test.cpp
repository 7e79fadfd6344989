#include <sys/sysmacros.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/pfnc.h"
#include "capture/pipeline/imx8mm/imx8mm.h"
#include "capture/pipeline/imx8mp_isi/imx8mp_isi.h"
#include "capture/pipeline/imx8mp_vvcam/imx8mp_vvcam.h"
#include "capture/pipeline/imx8mq/imx8mq.h"
#include "capture/pipeline/nvidia_tegra/nvidia_tegra.h"
#include "capture/pipeline/platform_pipeline_handler_factory.h"
#include "capture/pipeline/simple/simple.h"
#include "capture/v4l2/error.h"
#include "tests/capture/board_fixture.h"
#include "tests/capture/board_handler_cases.h"

namespace {

using testing_support::BoardHandlerCase;
using testing_support::BoardTestName;
using testing_support::camerasOnly;
using testing_support::CoreLogCapture;
using testing_support::OnBoard;
using vellog_0_1_2::vellog::LoggerLevel;
using Pairs = std::vector<CameraNodePair>;
using Imx8mm = PlatformPipelineHandlerImx8mm;
using Imx8mq = PlatformPipelineHandlerImx8mq;
using Imx8mpIsi = PlatformPipelineHandlerImx8mpIsi;
using Imx8mpVvcam = PlatformPipelineHandlerImx8mpVvcam;
using Tegra186 = PlatformPipelineHandlerNvidiaTegra186;
using Tegra194 = PlatformPipelineHandlerNvidiaTegra194;
using Tegra210 = PlatformPipelineHandlerNvidiaTegra210;
using Simple = PlatformPipelineHandlerSimple;

std::vector<std::unique_ptr<PlatformPipelineHandler>> boardHandlers()
{
    std::vector<std::unique_ptr<PlatformPipelineHandler>> handlers;
    const PlatformPipelineHandlerFactory::Impl factory = PlatformPipelineHandlerFactory::CreateBoardHandlers();
    for (const auto &create : factory.GetCreators())
        handlers.push_back(create());
    return handlers;
}

Pairs pairsOf(const sim::Board &board)
{
    Pairs pairs;
    for (const sim::PlacedCamera &camera : board.cameras())
        pairs.emplace_back(camera.capturePath, camera.cameraPath);
    return pairs;
}

TEST(PlatformPipelineHandlerFactory, ListsTheBoardHandlersInDiscoveryOrder)
{
    std::vector<std::string> names;
    for (const auto &handler : boardHandlers())
        names.push_back(handler->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{Tegra186::kName, Tegra194::kName, Tegra210::kName, Imx8mm::kName,
                                               Imx8mq::kName, Imx8mpIsi::kName, Imx8mpVvcam::kName}));
    EXPECT_STREQ(PlatformPipelineHandlerSimple().GetName(), Simple::kName);
}

class EveryBoard : public ::testing::TestWithParam<BoardHandlerCase> {};

TEST_P(EveryBoard, OnlyItsOwnHandlerFindsItsCameras)
{
    for (unsigned cameras : {0u, 1u, 2u}) {
        SCOPED_TRACE(std::to_string(cameras) + " cameras");
        OnBoard onBoard(sim::MakeBoard(GetParam().kind, camerasOnly(cameras)));
        V4L2::EnumerateResult enumeration = V4L2::EnumerateDevices();
        const Pairs expected = pairsOf(onBoard.board());
        ASSERT_EQ(expected.size(), cameras);

        for (const auto &handler : boardHandlers()) {
            SCOPED_TRACE(handler->GetName());
            bool own = std::string(handler->GetName()) == GetParam().handler;
            EXPECT_EQ(handler->FindPotentialCameraDevices(enumeration), own ? expected : Pairs{});
        }
        if (std::string(GetParam().handler) == Simple::kName) {
            EXPECT_EQ(PlatformPipelineHandlerSimple().FindPotentialCameraDevices(enumeration), expected);
        }
        EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, EveryBoard, ::testing::ValuesIn(testing_support::kBoardHandlerCases), BoardTestName());

TEST(Imx8mHandlers, RecogniseOnlyTheExactSocId)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mm, camerasOnly(1)));
    PlatformPipelineHandlerImx8mm mini;
    onBoard.os().addFile("/sys/devices/soc0/soc_id", "i.MX8MM \n");
    EXPECT_TRUE(mini.FindPotentialCameraDevices(V4L2::EnumerateDevices()).empty());
    onBoard.os().addFile("/sys/devices/soc0/soc_id", "i.MX8MM");
    EXPECT_EQ(mini.FindPotentialCameraDevices(V4L2::EnumerateDevices()).size(), 1u) << "no line end needed";
    onBoard.os().addFile("/sys/devices/soc0/soc_id", "");
    EXPECT_TRUE(mini.FindPotentialCameraDevices(V4L2::EnumerateDevices()).empty());
}

TEST(TegraHandlers, AChipIdFileThatCannotBeReadIsAnotherBoard)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Generic, camerasOnly(0)));
    EXPECT_TRUE(PlatformPipelineHandlerNvidiaTegra186().FindPotentialCameraDevices(V4L2::EnumerateDevices()).empty());
}

TEST(PlatformPipelineHandlers, NamesQuirksAndPixelFormats)
{
    using namespace Pfnc;
    const std::vector<uint32_t> codes = {Mono10,        Mono12,   BayerGR10, BayerGR12, YCbCr420_8_YY_CbCr_Semiplanar,
                                         YUV422_8_UYVY, YUV422_8, Mono8};
    struct Case {
        std::unique_ptr<PlatformPipelineHandler> handler;
        uint16_t quirks;
        std::vector<bool> supported;
    };
    const uint16_t imx8mmQuirks = Imx8mm::kQuirks.GetValue();
    const uint16_t vvcamQuirks = Imx8mpVvcam::kQuirks.GetValue();
    Case cases[] = {
        {std::make_unique<PlatformPipelineHandlerImx8mm>(), imx8mmQuirks, {1, 1, 1, 1, 1, 1, 0, 0}},
        {std::make_unique<PlatformPipelineHandlerImx8mq>(), 0, {1, 1, 1, 1, 0, 1, 0, 0}},
        {std::make_unique<PlatformPipelineHandlerImx8mpIsi>(), 0, {0, 0, 0, 0, 0, 0, 1, 0}},
        {std::make_unique<PlatformPipelineHandlerImx8mpVvcam>(), vvcamQuirks, {0, 0, 0, 0, 0, 0, 1, 0}},
        {std::make_unique<PlatformPipelineHandlerSimple>(), 0, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.handler->GetName());
        EXPECT_EQ(testCase.handler->GetQuirks().GetValue(), testCase.quirks);
        for (std::size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(testCase.handler->IsPixelFormatSupported(codes[i], "/dev/video0"), testCase.supported[i])
                << std::hex << codes[i];
        EXPECT_EQ(testCase.handler->GetWidthAlignment("/dev/video0"), 1u);
        EXPECT_NO_THROW(testCase.handler->PrepareCaptureDevice("/dev/video0"));
    }
    EXPECT_EQ(PlatformPipelineHandlerNvidiaTegra194().GetQuirks().GetValue(), 0);
    EXPECT_EQ(PlatformPipelineQuirks::FromValue(0x0100).convertYuv420, 1);
    EXPECT_EQ(PlatformPipelineQuirks::FromValue(0x0100).forceSinglePlanar, 0);
}

TEST(Imx8mpHandlers, SizeLimitsFollowTheDeviceTree)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> csiPorts;
        uint32_t isiMaxWidth;
        uint32_t vvcamMaxWidth;
        uint32_t vvcamMaxHeight;
    };
    const uint32_t none = PlatformPipelineHandler::kNoLimit;
    const uint32_t alone = Imx8mpIsi::kMaxWidthAlone;
    const uint32_t shared = Imx8mpIsi::kMaxWidthShared;
    const uint32_t sharedWidth = Imx8mpVvcam::kSharedIspMaxWidth;
    const uint32_t sharedHeight = Imx8mpVvcam::kSharedIspMaxHeight;
    const Case cases[] = {
        {"two cameras", {0, 1}, shared, sharedWidth, sharedHeight},
        {"one camera on port 0", {0}, alone, none, none},
        {"one camera on port 1", {1}, shared, sharedWidth, sharedHeight},
        {"no camera", {}, shared, none, none},
        {"three cameras", {0, 1, 2}, shared, none, none},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sim::BoardOptions options;
        options.cameras.clear();
        for (uint32_t port : testCase.csiPorts)
            options.cameras.push_back({"kwM3800-25xne", "S", port});
        OnBoard isi(sim::MakeBoard(sim::BoardKind::Imx8mpIsi, options));
        EXPECT_EQ(PlatformPipelineHandlerImx8mpIsi().GetMaxWidth(), testCase.isiMaxWidth);
        EXPECT_EQ(PlatformPipelineHandlerImx8mpIsi().GetMaxHeight(), none);
        OnBoard vvcam(sim::MakeBoard(sim::BoardKind::Imx8mpVvcam, options));
        EXPECT_EQ(PlatformPipelineHandlerImx8mpVvcam().GetMaxWidth(), testCase.vvcamMaxWidth);
        EXPECT_EQ(PlatformPipelineHandlerImx8mpVvcam().GetMaxHeight(), testCase.vvcamMaxHeight);
    }
}

TEST(Imx8mpHandlers, AnUnreadableCsiIdIsAnError)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mpIsi, camerasOnly(0)));
    onBoard.os().addDirectory("/proc/device-tree/soc@0/bus@30800000/i2c@30a20000/veltra_camera@36/csi_id/");
    try {
        PlatformPipelineHandlerImx8mpIsi().GetMaxWidth();
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Failed to detect camera connection from devicetree");
    }
}

// An "mxc-md" media graph made by the test: sensor -> csi -> isi -> capture.
class IsiGraph {
public:
    IsiGraph() : onBoard_(std::make_unique<sim::Board>("isi"))
    {
        onBoard_.os().addFile("/sys/devices/soc0/soc_id", "i.MX8MP\n");
    }

    uint32_t sensor(const std::string &name, bool withNode = true)
    {
        uint32_t entity = graph_.addEntity(name, MEDIA_ENT_F_CAM_SENSOR);
        if (withNode)
            graph_.addInterface(entity, MEDIA_INTF_T_V4L_SUBDEV, board().reserveSubdevSlot().number);
        return entity;
    }
    uint32_t stage(const std::string &name, uint32_t function = MEDIA_ENT_F_VID_IF_BRIDGE)
    {
        return graph_.addEntity(name, function);
    }
    // Links `from` to `to` through a new source and sink pad.
    void link(uint32_t from, uint32_t to)
    {
        uint32_t source = graph_.addPad(from, MEDIA_PAD_FL_SOURCE);
        graph_.linkPads(source, graph_.addPad(to, MEDIA_PAD_FL_SINK));
    }
    void captureNode(uint32_t entity, dev_t number) { graph_.addInterface(entity, MEDIA_INTF_T_V4L_VIDEO, number); }
    sim::MediaGraph &graph() { return graph_; }
    sim::Board &board() { return onBoard_.board(); }

    Pairs find(const std::string &driver = Imx8mpIsi::kMediaDriver)
    {
        sim::MediaDeviceInfo info;
        info.driver = driver;
        board().addMediaNode(info, graph_);
        return PlatformPipelineHandlerImx8mpIsi().FindPotentialCameraDevices(V4L2::EnumerateDevices());
    }

    struct Chain {
        uint32_t camera;
        uint32_t capture;
    };
    // sensor -> csi -> isi -> capture, the capture entity without a node.
    Chain chainWithoutCaptureNode(const std::string &sensorName)
    {
        uint32_t camera = sensor(sensorName);
        uint32_t csi = stage("csi");
        uint32_t isi = stage("isi");
        uint32_t capture = stage("capture", MEDIA_ENT_F_IO_V4L);
        link(camera, csi);
        link(csi, isi);
        link(isi, capture);
        return {camera, capture};
    }

    // sensor -> csi -> isi -> capture with a node.
    uint32_t chain(const std::string &sensorName)
    {
        const Chain made = chainWithoutCaptureNode(sensorName);
        captureNode(made.capture, board().reserveVideoSlot().number);
        return made.camera;
    }

private:
    OnBoard onBoard_;
    sim::MediaGraph graph_;
};

TEST(Imx8mpIsiHandler, KeepsOnlySensorsOfTheCameraDriver)
{
    IsiGraph graph;
    graph.chain("veltra-camera"); // 13 characters, no blank: v4l-subdev0, video0
    graph.chain("other-camera 2-0010");
    graph.chain("veltra-camera 3-0036"); // v4l-subdev2, video2
    EXPECT_EQ(graph.find(), (Pairs{{"/dev/video2", "/dev/v4l-subdev2"}}));
}

TEST(Imx8mpIsiHandler, NeedsTheMediaDeviceOfTheIsi)
{
    IsiGraph graph;
    graph.chain("veltra-camera 2-0036");
    EXPECT_EQ(graph.find(std::string(Imx8mpIsi::kMediaDriver) + "2"), Pairs{});
}

TEST(Imx8mpIsiHandler, ABrokenChainIsAnError)
{
    struct Case {
        const char *name;
        void (*build)(IsiGraph &);
        const char *expected;
    };
    const Case cases[] = {
        {"sensor without source pad",
         [](IsiGraph &graph) { graph.graph().addPad(graph.sensor("veltra-camera 2-0036"), MEDIA_PAD_FL_SINK); },
         "First source pad not found"},
        {"source pad without link",
         [](IsiGraph &graph) { graph.graph().addPad(graph.sensor("veltra-camera 2-0036"), MEDIA_PAD_FL_SOURCE); },
         "pad has invalid link count"},
        {"source pad with a disabled link only",
         [](IsiGraph &graph) {
             uint32_t out = graph.graph().addPad(graph.sensor("veltra-camera 2-0036"), MEDIA_PAD_FL_SOURCE);
             graph.graph().linkPads(out, graph.graph().addPad(graph.stage("csi"), MEDIA_PAD_FL_SINK), 0);
         },
         "pad has invalid link count"},
        {"capture entity without node", [](IsiGraph &graph) { graph.chainWithoutCaptureNode("veltra-camera 2-0036"); },
         "capture device has no interface"},
        {"capture node with empty uevent name",
         [](IsiGraph &graph) {
             graph.captureNode(graph.chainWithoutCaptureNode("veltra-camera 2-0036").capture, makedev(81, 50));
             graph.board().os().addFile("/sys/dev/char/81:50/uevent", "MAJOR=81\nMINOR=50\nDEVNAME=\n");
         },
         "Could not resolve major:minor (81:50) to device node"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        IsiGraph graph;
        testCase.build(graph);
        try {
            graph.find();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), testCase.expected);
        }
    }
}

TEST(SimpleHandler, SkipsGraphsWithoutACameraSilently)
{
    CoreLogCapture log;
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Generic, camerasOnly(1)));
    V4L2::EnumerateResult enumeration = V4L2::EnumerateDevices();
    ASSERT_EQ(enumeration.mediaDevices.size(), 2u) << "the codec's graph comes first";
    EXPECT_EQ(PlatformPipelineHandlerSimple().FindPotentialCameraDevices(enumeration),
              (Pairs{{"/dev/video1", "/dev/v4l-subdev0"}}));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(PlatformPipelineHandlerSimple().FindPotentialCameraDevices({}).empty());
}

uint32_t alignmentOf(const PlatformPipelineHandlerNvidiaTegra::Chip &chip, bool nv12)
{
    return nv12 ? chip.alignmentWithNv12 : chip.alignmentWithoutNv12;
}

class TegraHandler : public ::testing::Test {
protected:
    void useBoard(bool nv12)
    {
        sim::BoardOptions options = camerasOnly(1);
        options.tegraNv12 = nv12;
        onBoard_.reset(); // scopes of the seam nest: the old board goes first
        onBoard_ = std::make_unique<OnBoard>(sim::MakeBoard(sim::BoardKind::Tegra186, options));
        node_ = onBoard_->board().videoNode("/dev/video0");
    }

    // An opener that counts how often the handler opens the capture node.
    VideoDeviceOpener countingOpener()
    {
        return [this](std::string_view path) {
            ++opened_;
            return StandardVideoDeviceOpener()(path);
        };
    }

    CoreLogCapture log_;
    std::unique_ptr<OnBoard> onBoard_;
    std::shared_ptr<sim::VideoNode> node_;
    int opened_ = 0;
};

TEST_F(TegraHandler, WidthAlignmentDependsOnNv12Support)
{
    for (bool nv12 : {true, false}) {
        SCOPED_TRACE(nv12 ? "NV12" : "no NV12");
        useBoard(nv12);
        const sim::NodeFormat before = node_->currentFormat();
        EXPECT_EQ(Tegra186().GetWidthAlignment("/dev/video0"), alignmentOf(Tegra186::kChip, nv12));
        EXPECT_EQ(Tegra194().GetWidthAlignment("/dev/video0"), alignmentOf(Tegra194::kChip, nv12));
        EXPECT_EQ(Tegra210().GetWidthAlignment("/dev/video0"), alignmentOf(Tegra210::kChip, nv12));
        EXPECT_EQ(PlatformPipelineHandlerNvidiaTegra186().IsPixelFormatSupported(Pfnc::YCbCr420_8_YY_CbCr_Semiplanar,
                                                                                 "/dev/video0"),
                  nv12);
        EXPECT_EQ(node_->currentFormat().pixelFormat, before.pixelFormat) << "probing changes nothing";
    }
    EXPECT_THROW(PlatformPipelineHandlerNvidiaTegra186().GetWidthAlignment("/dev/video7"), V4L2::Error);
}

TEST_F(TegraHandler, OpensTheCaptureNodeOnlyToProbeNv12)
{
    useBoard(true);
    PlatformPipelineHandlerNvidiaTegra194 handler(countingOpener());
    EXPECT_TRUE(handler.IsPixelFormatSupported(Pfnc::YUV422_8_UYVY, "/dev/video0"));
    EXPECT_FALSE(handler.IsPixelFormatSupported(Pfnc::YUV422_8, "/dev/video0"));
    EXPECT_FALSE(handler.IsPixelFormatSupported(Pfnc::Mono12, "/dev/video0"));
    EXPECT_EQ(opened_, 0);
    EXPECT_TRUE(handler.IsPixelFormatSupported(Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, "/dev/video0"));
    EXPECT_EQ(opened_, 1);
    EXPECT_EQ(onBoard_->os().openDescriptorCount(), 0u);
}

TEST_F(TegraHandler, AssumesNoNv12WhenTheProbeFails)
{
    useBoard(true);
    node_->failIoctl(VIDIOC_TRY_FMT, EIO);
    EXPECT_FALSE(PlatformPipelineHandlerNvidiaTegra186().IsPixelFormatSupported(Pfnc::YCbCr420_8_YY_CbCr_Semiplanar,
                                                                                "/dev/video0"));
    EXPECT_TRUE(
        log_.contains(LoggerLevel::Warning,
                      "/dev/video0: Could not determine whether NV12 is supported. Assume it is not supported."));
    EXPECT_THROW(PlatformPipelineHandlerNvidiaTegra186().GetWidthAlignment("/dev/video0"), V4L2::Error)
        << "the alignment does not hide the failure";
}

TEST_F(TegraHandler, PrepareSwitchesOnLowLatencyMode)
{
    useBoard(true);
    const uint32_t lowLatency = 0x009a206d;
    EXPECT_EQ(node_->controlValue(lowLatency), 0);
    PlatformPipelineHandlerNvidiaTegra186().PrepareCaptureDevice("/dev/video0");
    EXPECT_EQ(node_->controlValue(lowLatency), 1);
    EXPECT_TRUE(log_.messages().empty());
    EXPECT_EQ(onBoard_->os().openDescriptorCount(), 0u);
}

TEST_F(TegraHandler, PrepareGoesOnWhenLowLatencyModeCannotBeSet)
{
    useBoard(true);
    node_->failIoctl(VIDIOC_S_CTRL, EIO);
    PlatformPipelineHandlerNvidiaTegra210().PrepareCaptureDevice("/dev/video0");
    EXPECT_TRUE(log_.contains(LoggerLevel::Warning, "Could not activate low latency mode on /dev/video0"));

    node_->clearFaults();
    node_->failIoctl(VIDIOC_QUERYCTRL, EINVAL, 1, 1); // the walk ends before the control
    PlatformPipelineHandlerNvidiaTegra210().PrepareCaptureDevice("/dev/video0");
    EXPECT_TRUE(log_.contains(LoggerLevel::Warning, "/dev/video0: Low Latency Mode control was not found."));
    EXPECT_EQ(onBoard_->os().openDescriptorCount(), 0u);
}

TEST_F(TegraHandler, PrepareFailsWhenTheCaptureNodeCannotBeOpened)
{
    useBoard(true);
    node_->failOpen(ENODEV);
    EXPECT_THROW(PlatformPipelineHandlerNvidiaTegra186().PrepareCaptureDevice("/dev/video0"), V4L2::Error);
    EXPECT_TRUE(log_.contains(LoggerLevel::Error,
                              "Could not open /dev/video0: Failed to open device /dev/video0: No such device"));
}

// The handler that discovery keeps for a board: the first board handler that
// reports candidates, else the generic one.
std::unique_ptr<PlatformPipelineHandler> handlerPassOf(const V4L2::EnumerateResult &enumeration, Pairs &pairs)
{
    for (auto &handler : boardHandlers()) {
        pairs = handler->FindPotentialCameraDevices(enumeration);
        if (!pairs.empty())
            return std::move(handler);
    }
    auto generic = std::make_unique<PlatformPipelineHandlerSimple>();
    pairs = generic->FindPotentialCameraDevices(enumeration);
    return generic;
}

TEST(HandlerPassOnEveryBoard, DeliversThePairsAndThePipelinesLimits)
{
    using namespace Pfnc;
    const uint32_t none = PlatformPipelineHandler::kNoLimit;
    const uint16_t imx8mmQuirks = Imx8mm::kQuirks.GetValue();
    const uint16_t vvcamQuirks = Imx8mpVvcam::kQuirks.GetValue();
    const uint32_t isiWidth = Imx8mpIsi::kMaxWidthShared;
    const uint32_t vvcamWidth = Imx8mpVvcam::kSharedIspMaxWidth;
    const uint32_t vvcamHeight = Imx8mpVvcam::kSharedIspMaxHeight;
    // Every simulated Tegra board offers NV12.
    const uint32_t t186Alignment = Tegra186::kChip.alignmentWithNv12;
    const uint32_t t194Alignment = Tegra194::kChip.alignmentWithNv12;
    const uint32_t t210Alignment = Tegra210::kChip.alignmentWithNv12;
    const std::vector<uint32_t> codes = {Mono10,        Mono12,   BayerGR10, BayerGR12, YCbCr420_8_YY_CbCr_Semiplanar,
                                         YUV422_8_UYVY, YUV422_8, Mono8};
    struct Case {
        sim::BoardKind kind;
        const char *handler;
        uint16_t quirks;
        uint32_t maxWidth, maxHeight, widthAlignment;
        std::vector<bool> supported;
    };
    // Two cameras on every board: both i.MX8MP device trees hold two camera nodes.
    using Kind = sim::BoardKind;
    const Case cases[] = {
        {Kind::Imx8mm, Imx8mm::kName, imx8mmQuirks, none, none, 1, {1, 1, 1, 1, 1, 1, 0, 0}},
        {Kind::Imx8mq, Imx8mq::kName, 0, none, none, 1, {1, 1, 1, 1, 0, 1, 0, 0}},
        {Kind::Imx8mpIsi, Imx8mpIsi::kName, 0, isiWidth, none, 1, {0, 0, 0, 0, 0, 0, 1, 0}},
        {Kind::Imx8mpVvcam, Imx8mpVvcam::kName, vvcamQuirks, vvcamWidth, vvcamHeight, 1, {0, 0, 0, 0, 0, 0, 1, 0}},
        {Kind::Tegra186, Tegra186::kName, 0, none, none, t186Alignment, {0, 0, 0, 0, 1, 1, 0, 0}},
        {Kind::Tegra194, Tegra194::kName, 0, none, none, t194Alignment, {0, 0, 0, 0, 1, 1, 0, 0}},
        {Kind::Tegra210, Tegra210::kName, 0, none, none, t210Alignment, {0, 0, 0, 0, 1, 1, 0, 0}},
        {Kind::Generic, Simple::kName, 0, none, none, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(sim::BoardName(testCase.kind));
        OnBoard onBoard(sim::MakeBoard(testCase.kind, camerasOnly(2)));
        Pairs pairs;
        auto handler = handlerPassOf(V4L2::EnumerateDevices(), pairs);

        EXPECT_STREQ(handler->GetName(), testCase.handler);
        EXPECT_EQ(pairs, pairsOf(onBoard.board()));
        EXPECT_EQ(handler->GetQuirks().GetValue(), testCase.quirks);
        EXPECT_EQ(handler->GetMaxWidth(), testCase.maxWidth);
        EXPECT_EQ(handler->GetMaxHeight(), testCase.maxHeight);
        for (const CameraNodePair &pair : pairs) {
            EXPECT_EQ(handler->GetWidthAlignment(pair.first), testCase.widthAlignment);
            std::vector<bool> supported;
            for (uint32_t code : codes)
                supported.push_back(handler->IsPixelFormatSupported(code, pair.first));
            EXPECT_EQ(supported, testCase.supported) << pair.first;
        }
        EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u);
    }
}

} // namespace
