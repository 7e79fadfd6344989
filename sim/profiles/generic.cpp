#include "sim/profiles/profile_parts.h"

namespace sim::profile {

// A board no board handler knows: a video codec's media graph without a
// sensor first, then one media graph per camera with sensor -> CSI-2
// receiver -> capture node. Each receiver also writes the sensor's embedded
// data to a metadata node of the same device, so the capabilities word of
// both nodes names image and metadata capture while each node's own word
// names only its kind.
void buildGeneric(Board &board, const BoardOptions &options)
{
    VideoNodeConfig codecConfig;
    codecConfig.driver = "sim-codec";
    codecConfig.card = "simulated decoder";
    codecConfig.capabilities = V4L2_CAP_VIDEO_M2M_MPLANE | V4L2_CAP_STREAMING;
    Board::PlacedVideoNode codec = board.addVideoNode(codecConfig);
    MediaGraph codecGraph;
    uint32_t source = codecGraph.addEntity("sim-codec-source", MEDIA_ENT_F_IO_V4L);
    uint32_t sourceOut = codecGraph.addPad(source, MEDIA_PAD_FL_SOURCE);
    codecGraph.addInterface(source, MEDIA_INTF_T_V4L_VIDEO, codec.node->number());
    uint32_t decoder = codecGraph.addEntity("sim-codec-proc", MEDIA_ENT_F_PROC_VIDEO_DECODER);
    codecGraph.linkPads(sourceOut, codecGraph.addPad(decoder, MEDIA_PAD_FL_SINK));
    MediaDeviceInfo codecInfo;
    codecInfo.driver = "sim-codec";
    board.addMediaNode(codecInfo, std::move(codecGraph));

    VideoNodeConfig captureConfig;
    captureConfig.driver = "sim-csi2";
    captureConfig.card = "simulated CSI-2 capture";
    captureConfig.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    captureConfig.pixelFormats = {V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12};
    captureConfig.otherNodesCapabilities = V4L2_CAP_META_CAPTURE;
    captureConfig.framesPerSecond = options.framesPerSecond;
    VideoNodeConfig metadataConfig = captureConfig;
    metadataConfig.card = "simulated CSI-2 embedded data";
    metadataConfig.capabilities = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    metadataConfig.otherNodesCapabilities = V4L2_CAP_VIDEO_CAPTURE;
    metadataConfig.framesPerSecond = 0;
    for (unsigned i = 0; i < options.cameras.size(); ++i) {
        const auto [cameraSlot, capture] = addSubdevCamera(board, options, i, captureConfig);
        Board::PlacedVideoNode metadata = board.addVideoNode(metadataConfig);

        MediaGraph graph;
        uint32_t sensorOut = addSensorEntity(graph, i + 1, cameraSlot.number);
        uint32_t receiver = graph.addEntity("sim-csi2-rx." + std::to_string(i), MEDIA_ENT_F_VID_IF_BRIDGE);
        uint32_t receiverIn = graph.addPad(receiver, MEDIA_PAD_FL_SINK);
        uint32_t receiverOut = graph.addPad(receiver, MEDIA_PAD_FL_SOURCE);
        uint32_t receiverMetadataOut = graph.addPad(receiver, MEDIA_PAD_FL_SOURCE);
        uint32_t video = graph.addEntity("sim-csi2-capture." + std::to_string(i), MEDIA_ENT_F_IO_V4L);
        uint32_t videoIn = graph.addPad(video, MEDIA_PAD_FL_SINK);
        graph.addInterface(video, MEDIA_INTF_T_V4L_VIDEO, capture.node->number());
        uint32_t embedded = graph.addEntity("sim-csi2-embedded." + std::to_string(i), MEDIA_ENT_F_IO_V4L);
        uint32_t embeddedIn = graph.addPad(embedded, MEDIA_PAD_FL_SINK);
        graph.addInterface(embedded, MEDIA_INTF_T_V4L_VIDEO, metadata.node->number());
        graph.linkPads(sensorOut, receiverIn);
        graph.linkPads(receiverOut, videoIn);
        graph.linkPads(receiverMetadataOut, embeddedIn);
        MediaDeviceInfo info;
        info.driver = "sim-csi2";
        info.busInfo = "platform:sim-csi2." + std::to_string(i);
        board.addMediaNode(info, std::move(graph));
    }
}

} // namespace sim::profile
