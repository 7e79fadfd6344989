/*
 * Checks that MediaDevice reads a media controller graph into entities, pads, links and
 * interfaces, and that FindCaptureAndCameraNodes picks device nodes out of such a graph. Graphs
 * come either from a simulated board built by sim::MakeBoard or from sim::MediaGraph objects built
 * by the test. For the latter, GraphBoard reserves sub-device and video node slots so that
 * interfaces resolve to real node paths, and addChain builds the smallest sensor-to-capture graph.
 * errorText turns a failing construction into its message, and entityNamed finds an entity by
 * name. Damaged or unusual graphs show which inconsistencies throw, which links are skipped and
 * which errors wait until a getter runs.
 */
#include <sys/sysmacros.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "capture/v4l2/device_enumeration.h"
#include "capture/v4l2/media_device.h"
#include "tests/capture/board_fixture.h"

namespace {

using testing_support::OnBoard;
using V4L2::MediaDevice;
using V4L2::MediaEntity;
using V4L2::MediaPad;

// A board holding media graphs made by the test, over nodes with uevent files.
class GraphBoard {
public:
    // The OnBoard wrapper holds the board for the GraphBoard's lifetime.
    GraphBoard() : onBoard_(std::make_unique<sim::Board>("graphs")) {}

    // Each call reserves a fresh slot; its number becomes the device number of an interface added
    // to a graph.
    sim::Board::NodeSlot subdev() { return board().reserveSubdevSlot(); }
    sim::Board::NodeSlot video() { return board().reserveVideoSlot(); }
    // Registers the graph as a media node with fixed device information and returns that node, so
    // tests can inject failures into it.
    std::shared_ptr<sim::MediaNode> add(sim::MediaGraph graph, const std::string &driver = "sim-graph")
    {
        sim::MediaDeviceInfo info;
        info.driver = driver;
        info.model = "graph model";
        info.serial = "G1";
        info.busInfo = "platform:graph";
        return board().addMediaNode(info, std::move(graph));
    }
    sim::Board &board() { return onBoard_.board(); }

private:
    OnBoard onBoard_;
};

// Graph identifiers of the two entities that addChain creates.
struct Chain {
    uint32_t sensor;
    uint32_t capture;
};

// sensor -> capture, each with its device node unless told otherwise.
Chain addChain(GraphBoard &board, sim::MediaGraph &graph, const std::string &prefix, bool sensorNode = true)
{
    uint32_t sensor = graph.addEntity(prefix + " sensor", MEDIA_ENT_F_CAM_SENSOR);
    uint32_t sensorOut = graph.addPad(sensor, MEDIA_PAD_FL_SOURCE);
    // Without this interface, the sensor has no device node for FindCaptureAndCameraNodes to
    // report.
    if (sensorNode)
        graph.addInterface(sensor, MEDIA_INTF_T_V4L_SUBDEV, board.subdev().number);
    uint32_t capture = graph.addEntity(prefix + " capture", MEDIA_ENT_F_IO_V4L);
    uint32_t captureIn = graph.addPad(capture, MEDIA_PAD_FL_SINK);
    graph.addInterface(capture, MEDIA_INTF_T_V4L_VIDEO, board.video().number);
    // A data link from the sensor's source pad to the capture entity's sink pad.
    graph.linkPads(sensorOut, captureIn);
    return {sensor, capture};
}

std::string errorText(const std::string &path)
{
    // Constructs and discards a MediaDevice; only MediaDeviceError is caught, so any other
    // exception escapes to the test.
    try {
        MediaDevice device(path);
    } catch (const V4L2::MediaDeviceError &error) {
        return error.what();
    }
    return "no MediaDeviceError";
}

const MediaEntity &entityNamed(const MediaDevice &device, const std::string &name)
{
    // Returns the first entity with that name; throwing when none matches fails the calling test
    // and names the missing entity.
    for (const MediaEntity *entity : device.GetEntities())
        if (entity->GetName() == name)
            return *entity;
    throw std::runtime_error("no entity " + name);
}

// The ISI board's graph as its drivers register it: the ISI channels with
// their capture nodes, the CSI-2 receivers, then the sensors.
TEST(MediaDevice, ReadsTheWholeGraphOfTheIsiBoard)
{
    // The board with two cameras, whose media node the test opens as /dev/media0.
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mpIsi, testing_support::camerasOnly(2)));
    MediaDevice device("/dev/media0");
    EXPECT_EQ(device.GetDriverName(), "mxc-md");
    EXPECT_EQ(device.GetPath(), "/dev/media0");
    EXPECT_EQ(device.GetModel(), "FSL Capture Media Device");
    EXPECT_EQ(device.GetBusInfo(), "platform:mxc-md");
    EXPECT_NE(device.GetMediaVersion(), 0u);

    std::vector<std::string> names;
    for (const MediaEntity *entity : device.GetEntities())
        names.push_back(entity->GetName());
    // Entities are listed in the order the drivers registered them.
    EXPECT_EQ(names, (std::vector<std::string>{"mxc_isi.0", "mxc_isi.0.capture", "mxc_isi.1", "mxc_isi.1.capture",
                                               "mxc-mipi-csi2.0", "mxc-mipi-csi2.1", "veltra-camera 2-0036",
                                               "veltra-camera 3-0036"}));

    const MediaEntity &sensor = entityNamed(device, "veltra-camera 3-0036");
    EXPECT_TRUE(sensor.IsCameraSensor());
    EXPECT_EQ(sensor.GetKind(), MediaEntity::Kind::SubDevice);
    ASSERT_TRUE(sensor.GetInterface());
    EXPECT_EQ(sensor.GetInterface()->type, uint32_t{MEDIA_INTF_T_V4L_SUBDEV});
    // The sensor's interface resolves through its device numbers to the second camera's node path.
    EXPECT_EQ(V4L2::ResolveCharDeviceNode(sensor.GetInterface()->major, sensor.GetInterface()->minor),
              onBoard.board().cameras()[1].cameraPath);
    ASSERT_EQ(sensor.GetPads().size(), 1u);
    const MediaPad &out = *sensor.GetPads()[0];
    EXPECT_EQ(out.GetDirection(), MediaPad::Direction::Source);
    EXPECT_STREQ(V4L2::ToString(out.GetDirection()), "Source");
    // A pad points back to the entity that owns it.
    EXPECT_EQ(out.GetEntity(), &sensor);
    ASSERT_EQ(out.GetLinks().size(), 1u);

    // A receiver has a sink and a source pad per virtual channel; its first
    // output feeds both ISI channels, the routed one over an enabled link.
    const MediaPad &receiverIn = *out.GetLinks()[0]->GetSink();
    const MediaEntity &receiver = *receiverIn.GetEntity();
    EXPECT_EQ(receiver.GetName(), "mxc-mipi-csi2.1");
    EXPECT_EQ(receiverIn.GetLinks()[0], out.GetLinks()[0]) << "a link is listed at both of its pads";
    // Pad 3 is a sink and pad 4, the receiver's first source, is the output traced below.
    ASSERT_EQ(receiver.GetPads().size(), 8u);
    EXPECT_EQ(receiver.GetPads()[3]->GetDirection(), MediaPad::Direction::Sink);
    const MediaPad &receiverOut = *receiver.GetPads()[4];
    EXPECT_EQ(receiverOut.GetDirection(), MediaPad::Direction::Source);
    ASSERT_EQ(receiverOut.GetLinks().size(), 2u);
    EXPECT_EQ(receiverOut.GetLinks()[0]->GetSink()->GetEntity()->GetName(), "mxc_isi.0");
    // The link to the first ISI channel exists but is disabled; only the link to the second
    // channel is enabled.
    EXPECT_FALSE(receiverOut.GetLinks()[0]->IsEnabled());
    EXPECT_EQ(receiverOut.GetLinks()[1]->GetSink()->GetEntity()->GetName(), "mxc_isi.1");
    EXPECT_TRUE(receiverOut.GetLinks()[1]->IsEnabled());
    EXPECT_EQ(receiverOut.GetLinks()[1]->GetSink(), entityNamed(device, "mxc_isi.1").GetPads()[4])
        << "the channel's sink for the second receiver's first virtual channel";

    const MediaEntity &isi = entityNamed(device, "mxc_isi.1");
    ASSERT_EQ(isi.GetPads().size(), 16u);
    EXPECT_EQ(isi.GetKind(), MediaEntity::Kind::SubDevice);
    // Pad 13 of the ISI channel is the source that feeds its capture node.
    const MediaPad &memoryOut = *isi.GetPads()[13];
    EXPECT_EQ(memoryOut.GetDirection(), MediaPad::Direction::Source);
    ASSERT_EQ(memoryOut.GetLinks().size(), 1u);
    const MediaEntity &capture = *memoryOut.GetLinks()[0]->GetSink()->GetEntity();
    EXPECT_EQ(capture.GetName(), "mxc_isi.1.capture");
    EXPECT_EQ(capture.GetKind(), MediaEntity::Kind::DeviceNode);
    EXPECT_TRUE(isi.GetPads()[14]->GetLinks().empty()) << "no display controller in the graph";

    // FindObject looks up entities and pads alike by identifier and returns null for an unknown
    // one.
    EXPECT_EQ(device.FindObject(sensor.GetId()), &sensor);
    EXPECT_EQ(device.FindObject(out.GetId()), &out);
    EXPECT_EQ(device.FindObject(9999), nullptr);
    EXPECT_EQ(onBoard.os().openDescriptorCount(), 0u) << "the node is closed after reading";
}

TEST(MediaDevice, AnEntityOfAnotherFunctionFamilyIsNeitherKind)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Generic, testing_support::camerasOnly(1)));
    MediaDevice device("/dev/media1");
    // The generic board's bridge entity is read without error; GetKind throws only when it is
    // called.
    EXPECT_THROW(entityNamed(device, "sim-csi2-rx.0").GetKind(), GenTLProducer::InternalError)
        << "a bridge's function is neither a device node nor a sub-device";
}

TEST(MediaDevice, SurvivesBeingMoved)
{
    OnBoard onBoard(sim::MakeBoard(sim::BoardKind::Imx8mpIsi, testing_support::camerasOnly(1)));
    std::vector<MediaDevice> devices;
    devices.emplace_back("/dev/media0");
    // Pointer taken before the vector grows.
    const MediaEntity *isi = devices[0].GetEntities()[0];
    // Eight more insertions force a reallocation, which moves the first MediaDevice.
    for (int i = 0; i < 8; ++i)
        devices.emplace_back("/dev/media0"); // reallocates the vector
    // Entities keep their addresses through the move, and links reached from them still lead to
    // the right entity.
    EXPECT_EQ(devices[0].GetEntities()[0], isi);
    EXPECT_EQ(devices[0].FindObject(isi->GetId()), isi);
    EXPECT_EQ(isi->GetPads()[13]->GetLinks()[0]->GetSink()->GetEntity()->GetName(), "mxc_isi.0.capture");
}

TEST(MediaDevice, UnreadableNodesThrowWithTheSystemMessage)
{
    GraphBoard board;
    sim::MediaGraph graph;
    addChain(board, graph, "a");
    auto node = board.add(graph);
    // No node exists at /dev/media7, so opening fails with the system's message.
    EXPECT_EQ(errorText("/dev/media7"), "Failed to open media device node: No such file or directory");

    // Each injected failure affects a single call, so each construction below fails once and the
    // next one finds the node healthy.
    node->failIoctl(MEDIA_IOC_DEVICE_INFO, EIO, 1);
    EXPECT_EQ(errorText("/dev/media0"), "Failed to get media device info: Input/output error");
    node->failIoctl(MEDIA_IOC_G_TOPOLOGY, EIO, 1);
    EXPECT_EQ(errorText("/dev/media0"), "Failed to get media device topology: Input/output error");
    // The topology is read in two calls; letting one call pass makes the second one fail.
    node->failIoctl(MEDIA_IOC_G_TOPOLOGY, ENOSPC, 1, 1);
    EXPECT_EQ(errorText("/dev/media0"), "Failed to get media device topology: No space left on device")
        << "the second call of the size protocol";
    // Two interrupted topology calls are retried, and the construction succeeds.
    node->interruptIoctl(MEDIA_IOC_G_TOPOLOGY, 2);
    EXPECT_NO_THROW(MediaDevice("/dev/media0"));
    // Neither the failures nor the success leave a descriptor open.
    EXPECT_EQ(board.board().os().openDescriptorCount(), 0u);
}

TEST(MediaDevice, InconsistentTopologiesAreRefused)
{
    struct Case {
        const char *name;
        // Damages a healthy chain before it is registered.
        void (*damage)(sim::MediaGraph &, const Chain &);
        const char *expected;
    };
    // Each case points at an object that does not exist or is of the wrong kind; 4242 serves as an
    // identifier the chain does not contain.
    const Case cases[] = {
        {"pad of no entity", [](sim::MediaGraph &graph, const Chain &) { graph.addPad(4242, MEDIA_PAD_FL_SINK); },
         "Could not find parent entity for pad"},
        {"pad of a pad",
         [](sim::MediaGraph &graph, const Chain &) { graph.addPad(graph.pads().front().id, MEDIA_PAD_FL_SINK); },
         "Could not find parent entity for pad"},
        {"interface link to no entity",
         [](sim::MediaGraph &graph, const Chain &) {
             graph.addLink(graph.interfaces().front().id, 4242, MEDIA_LNK_FL_INTERFACE_LINK);
         },
         "Could not find entity referenced by link"},
        {"interface link from no interface",
         [](sim::MediaGraph &graph, const Chain &chain) {
             graph.addLink(4242, chain.sensor, MEDIA_LNK_FL_INTERFACE_LINK);
         },
         "Could not find interface referenced by link"},
        {"data link to no pad",
         [](sim::MediaGraph &graph, const Chain &) { graph.addLink(graph.pads().front().id, 4242, 0); },
         "Could not find both pads referenced by link"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh board and graph per case, so each graph carries exactly one fault.
        GraphBoard board;
        sim::MediaGraph graph;
        Chain chain = addChain(board, graph, "a");
        testCase.damage(graph, chain);
        board.add(graph);
        EXPECT_EQ(errorText("/dev/media0"), testCase.expected);
    }
}

TEST(MediaDevice, LinksThatAreNeitherDataNorInterfaceLinksAreSkipped)
{
    // The link type after the ancillary link: one newer than this code.
    constexpr uint32_t kNewerLinkType = MEDIA_LNK_FL_ANCILLARY_LINK + (1u << 28);
    for (uint32_t linkType : {uint32_t{MEDIA_LNK_FL_ANCILLARY_LINK}, kNewerLinkType}) {
        SCOPED_TRACE(linkType);
        GraphBoard board;
        sim::MediaGraph graph;
        Chain chain = addChain(board, graph, "a");
        // A lens entity without pads, the target of the odd link.
        uint32_t lens = graph.addEntity("a lens", MEDIA_ENT_F_LENS);
        // The chain's data link, which is the last link added so far.
        uint32_t dataLink = graph.links().back().id;
        // A link straight between two entities, flagged with the link type under test.
        uint32_t oddLink = graph.addLink(chain.sensor, lens, linkType | MEDIA_LNK_FL_ENABLED);
        board.add(graph);

        MediaDevice device("/dev/media0");
        // The lens entity itself is still read.
        ASSERT_EQ(device.GetEntities().size(), 3u);
        const MediaEntity *sensor = device.GetEntities()[0];
        ASSERT_EQ(sensor->GetPads().size(), 1u);
        EXPECT_EQ(sensor->GetPads()[0]->GetLinks().size(), 1u) << "only the data link to the capture node";
        EXPECT_NE(device.FindObject(dataLink), nullptr);
        // Skipped links are not recorded at all.
        EXPECT_EQ(device.FindObject(oddLink), nullptr);
        // The sensor and capture nodes are still found despite the odd link.
        auto nodes = V4L2::FindCaptureAndCameraNodes(device);
        EXPECT_EQ(nodes.first, "/dev/video0");
        EXPECT_EQ(nodes.second, "/dev/v4l-subdev0");
    }
}

TEST(MediaDevice, TheLaterInterfaceLinkOfAnEntityHolds)
{
    GraphBoard board;
    sim::MediaGraph graph;
    Chain chain = addChain(board, graph, "a");
    // A second interface for the sensor; addChain gave it slot 0, so this one lands on slot 1.
    graph.addInterface(chain.sensor, MEDIA_INTF_T_V4L_SUBDEV, board.subdev().number);
    board.add(graph);
    MediaDevice device("/dev/media0");
    const MediaEntity *sensor = dynamic_cast<const MediaEntity *>(device.FindObject(chain.sensor));
    ASSERT_NE(sensor, nullptr);
    // The later link wins, so the sensor resolves to the second sub-device node.
    EXPECT_EQ(V4L2::ResolveCharDeviceNode(sensor->GetInterface()->major, sensor->GetInterface()->minor),
              "/dev/v4l-subdev1");
}

TEST(MediaDevice, APadOfNeitherDirectionIsAnInternalError)
{
    GraphBoard board;
    sim::MediaGraph graph;
    Chain chain = addChain(board, graph, "a");
    // A pad flagged only as must-connect, so it is neither a source nor a sink.
    graph.addPad(chain.capture, MEDIA_PAD_FL_MUST_CONNECT);
    board.add(graph);
    // Construction succeeds; the error appears only when the pad's direction is asked for.
    MediaDevice device("/dev/media0");
    const MediaEntity *capture = device.GetEntities()[1];
    ASSERT_EQ(capture->GetPads().size(), 2u);
    EXPECT_EQ(capture->GetPads()[0]->GetDirection(), MediaPad::Direction::Sink);
    try {
        capture->GetPads()[1]->GetDirection();
        FAIL() << "no InternalError";
    } catch (const GenTLProducer::InternalError &error) {
        EXPECT_STREQ(error.what(), "Unhandled media pad type");
    }
}

TEST(FindCaptureAndCameraNodes, FindsTheFirstCaptureNodeAndTheSensorNode)
{
    GraphBoard board;
    sim::MediaGraph graph;
    addChain(board, graph, "a"); // v4l-subdev0, video0
    addChain(board, graph, "b"); // v4l-subdev1, video1
    board.add(graph);
    // Of two complete chains, the first capture node and the first chain's sensor node are
    // returned.
    auto nodes = V4L2::FindCaptureAndCameraNodes(MediaDevice("/dev/media0"));
    EXPECT_EQ(nodes.first, "/dev/video0");
    EXPECT_EQ(nodes.second, "/dev/v4l-subdev0");
}

TEST(FindCaptureAndCameraNodes, ReportsWhatTheGraphLacks)
{
    struct Case {
        const char *name;
        void (*build)(GraphBoard &, sim::MediaGraph &);
        const char *expected;
    };
    const Case cases[] = {
        {"no capture node",
         [](GraphBoard &board, sim::MediaGraph &graph) {
             // Only a sensor with a sub-device node.
             uint32_t sensor = graph.addEntity("sensor", MEDIA_ENT_F_CAM_SENSOR);
             graph.addInterface(sensor, MEDIA_INTF_T_V4L_SUBDEV, board.subdev().number);
         },
         "Could not find capture device"},
        {"no sensor",
         [](GraphBoard &board, sim::MediaGraph &graph) {
             // Only a capture entity with a video node.
             uint32_t capture = graph.addEntity("capture", MEDIA_ENT_F_IO_V4L);
             graph.addInterface(capture, MEDIA_INTF_T_V4L_VIDEO, board.video().number);
         },
         "Could not find camera device"},
        {"sensor without a node", [](GraphBoard &board, sim::MediaGraph &graph) { addChain(board, graph, "a", false); },
         "Camera entity does not have an interface"},
        {"capture node without uevent name",
         [](GraphBoard &board, sim::MediaGraph &graph) {
             uint32_t capture = graph.addEntity("capture", MEDIA_ENT_F_IO_V4L);
             // A device number that no reserved slot matches, so the board has no node for it; the
             // unused board parameter is discarded explicitly.
             graph.addInterface(capture, MEDIA_INTF_T_V4L_VIDEO, makedev(81, 99));
             (void)board;
         },
         "Could not resolve major:minor (81:99) to device node"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        GraphBoard board;
        sim::MediaGraph graph;
        testCase.build(board, graph);
        board.add(graph);
        // Building the device succeeds in every case; only the search throws.
        MediaDevice device("/dev/media0");
        try {
            V4L2::FindCaptureAndCameraNodes(device);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &error) {
            // The message must match exactly.
            EXPECT_STREQ(error.what(), testCase.expected);
        }
    }
}

} // namespace
