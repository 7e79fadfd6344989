#include "sim/profiles/profile_parts.h"

#include <string>
#include <vector>

namespace sim::profile {
namespace {

// The i.MX8M Plus has two MIPI CSI-2 receivers and two ISI channels; the
// device tree routes receiver n to channel n.
constexpr unsigned kChannels = 2;

// An ISI channel's pads as its driver numbers them: sinks for the four
// virtual channels of each CSI-2 receiver, then for the display controller
// (two), HDMI, memory and the parallel CSI; then the memory output and the
// two display-controller outputs.
constexpr unsigned kIsiSinkPads = 13;
constexpr unsigned kIsiSourcePads = 3;
constexpr unsigned kIsiSinkOfReceiver = 4; // receiver n's VC0 sink: pad 4 n
constexpr unsigned kIsiMemoryOutput = kIsiSinkPads;
// A CSI-2 receiver: a sink and a source pad for each of four virtual channels.
constexpr unsigned kVirtualChannels = 4;

// An ISI channel's line buffer holds 2048 pixels; channel 0 borrows the
// buffer of channel 1 for lines up to 4096 pixels while no camera uses
// channel 1. A camera on CSI port n feeds channel n.
constexpr uint32_t kIsiLineBuffer = 2048;
constexpr uint32_t kIsiChainedLineBuffers = 4096;

uint32_t isiChannelMaxWidth(const BoardOptions &options, uint32_t channel)
{
    bool channelOneUsed = false;
    for (const CameraSpec &camera : options.cameras)
        channelOneUsed = channelOneUsed || camera.csiPort == 1;
    return channel == 0 && !channelOneUsed ? kIsiChainedLineBuffers : kIsiLineBuffer;
}

VideoNodeConfig isiCaptureConfig(const BoardOptions &options)
{
    VideoNodeConfig config;
    config.driver = "mxc-isi";
    config.card = "mxc-isi-cap";
    config.capabilities = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    // The ISI's memory-to-memory node belongs to the same device.
    config.otherNodesCapabilities = V4L2_CAP_VIDEO_M2M_MPLANE;
    // The ISI converts to YUV and RGB formats of one plane (and to formats of
    // several planes, which these nodes do not offer).
    config.pixelFormats = {V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_RGB565, V4L2_PIX_FMT_RGB24,
                           V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_XRGB32, V4L2_PIX_FMT_XBGR32};
    // The ISI writes lines at the distance the user asks for, if larger.
    config.lineRules.keepsRequestedBytesPerLine = true;
    config.framesPerSecond = options.framesPerSecond;
    return config;
}

// An entity with `sinks` sink pads, then `sources` source pads; their ids.
std::vector<uint32_t> addEntityWithPads(MediaGraph &graph, const std::string &name, unsigned sinks, unsigned sources)
{
    uint32_t entity = graph.addEntity(name, MEDIA_ENT_F_V4L2_SUBDEV_UNKNOWN);
    std::vector<uint32_t> pads;
    for (unsigned i = 0; i < sinks + sources; ++i)
        pads.push_back(graph.addPad(entity, i < sinks ? MEDIA_PAD_FL_SINK : MEDIA_PAD_FL_SOURCE));
    return pads;
}

} // namespace

// i.MX8M Plus through the ISI, with the "mxc-md" media graph as its drivers
// register it: first the ISI channels with their capture nodes, then the
// CSI-2 receivers, each linked to both channels (the link the device tree
// routes enabled, the other disabled), then the sensors as they bind. The
// camera driver is the sensor's sub-device.
void buildImx8mpIsi(Board &board, const BoardOptions &options)
{
    addSocId(board, "i.MX8MP");
    addDeviceTreeCameras(board, options, "veltra_camera");

    MediaGraph graph;
    VideoNodeConfig captureConfig = isiCaptureConfig(options);
    std::vector<std::vector<uint32_t>> isiPads;
    std::vector<Board::PlacedVideoNode> captures;
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        const std::string name = "mxc_isi." + std::to_string(channel);
        isiPads.push_back(addEntityWithPads(graph, name, kIsiSinkPads, kIsiSourcePads));
        captureConfig.frameSizes.maxWidth = isiChannelMaxWidth(options, channel);
        captures.push_back(board.addVideoNode(captureConfig));
        uint32_t video = graph.addEntity(name + ".capture", MEDIA_ENT_F_IO_V4L);
        uint32_t videoIn = graph.addPad(video, MEDIA_PAD_FL_SINK);
        graph.addInterface(video, MEDIA_INTF_T_V4L_VIDEO, captures.back().node->number());
        graph.linkPads(isiPads[channel][kIsiMemoryOutput], videoIn);
    }

    std::vector<std::vector<uint32_t>> receiverPads;
    for (unsigned receiver = 0; receiver < kChannels; ++receiver)
        receiverPads.push_back(
            addEntityWithPads(graph, "mxc-mipi-csi2." + std::to_string(receiver), kVirtualChannels, kVirtualChannels));
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        for (unsigned receiver = 0; receiver < kChannels; ++receiver) {
            uint32_t flags = receiver == channel ? uint32_t{MEDIA_LNK_FL_ENABLED} : 0u;
            graph.linkPads(receiverPads[receiver][kVirtualChannels], isiPads[channel][kIsiSinkOfReceiver * receiver],
                           flags);
        }
    }

    for (unsigned i = 0; i < options.cameras.size(); ++i) {
        const uint32_t port = options.cameras[i].csiPort;
        if (port >= kChannels)
            continue; // no receiver for it
        SubdevCameraNode camera = addSubdevCameraNode(board, options, i);
        uint32_t sensorOut = addSensorEntity(graph, 2 + i, camera.slot.number);
        graph.linkPads(sensorOut, receiverPads[port][0]);
        board.addCamera({options.cameras[i], captures[port].path, camera.slot.path, captures[port].node, camera.node});
    }

    MediaDeviceInfo info;
    info.driver = "mxc-md";
    info.model = "FSL Capture Media Device";
    info.busInfo = "platform:mxc-md";
    board.addMediaNode(info, std::move(graph));
}

} // namespace sim::profile
