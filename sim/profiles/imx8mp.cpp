#include "sim/profiles/profile_parts.h"

namespace sim::profile {
namespace {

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

} // namespace

// i.MX8M Plus through the ISI: per camera a chain sensor -> MIPI CSI-2
// receiver -> ISI channel -> capture node in the "mxc-md" media graph; the
// camera driver is the sensor's sub-device.
void buildImx8mpIsi(Board &board, const BoardOptions &options)
{
    addSocId(board, "i.MX8MP");
    addDeviceTreeCameras(board, options, "veltra_camera");

    VideoNodeConfig captureConfig;
    captureConfig.driver = "mxc-isi";
    captureConfig.card = "mxc-isi-cap";
    captureConfig.capabilities = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    // The ISI's memory-to-memory node belongs to the same device.
    captureConfig.otherNodesCapabilities = V4L2_CAP_VIDEO_M2M_MPLANE;
    // The ISI converts to YUV and RGB formats of one plane (and to formats of
    // several planes, which these nodes do not offer).
    captureConfig.pixelFormats = {V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_RGB565, V4L2_PIX_FMT_RGB24,
                                  V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_XRGB32, V4L2_PIX_FMT_XBGR32};
    // The ISI writes lines at the distance the user asks for, if larger.
    captureConfig.lineRules.keepsRequestedBytesPerLine = true;
    captureConfig.framesPerSecond = options.framesPerSecond;

    MediaGraph graph;
    for (unsigned i = 0; i < options.cameras.size(); ++i) {
        captureConfig.frameSizes.maxWidth = isiChannelMaxWidth(options, options.cameras[i].csiPort);
        const auto [cameraSlot, capture] = addSubdevCamera(board, options, i, captureConfig);

        uint32_t sensorOut = addSensorEntity(graph, 2 + i, cameraSlot.number);
        uint32_t csi = graph.addEntity("mxc-mipi-csi2." + std::to_string(i), MEDIA_ENT_F_VID_IF_BRIDGE);
        uint32_t csiIn = graph.addPad(csi, MEDIA_PAD_FL_SINK);
        uint32_t csiOut = graph.addPad(csi, MEDIA_PAD_FL_SOURCE);
        uint32_t isi = graph.addEntity("mxc_isi." + std::to_string(i), MEDIA_ENT_F_PROC_VIDEO_PIXEL_FORMATTER);
        uint32_t isiIn = graph.addPad(isi, MEDIA_PAD_FL_SINK);
        uint32_t isiOut = graph.addPad(isi, MEDIA_PAD_FL_SOURCE);
        uint32_t video = graph.addEntity("mxc_isi." + std::to_string(i) + ".capture", MEDIA_ENT_F_IO_V4L);
        uint32_t videoIn = graph.addPad(video, MEDIA_PAD_FL_SINK);
        graph.addInterface(video, MEDIA_INTF_T_V4L_VIDEO, capture.node->number());
        graph.linkPads(sensorOut, csiIn);
        graph.linkPads(csiOut, isiIn);
        graph.linkPads(isiOut, videoIn);
    }
    MediaDeviceInfo info;
    info.driver = "mxc-md";
    info.model = "FSL Capture Media Device";
    info.busInfo = "platform:mxc-md";
    board.addMediaNode(info, std::move(graph));
}

// i.MX8M Plus through the ISP's VVCam driver: one capture node per camera,
// the camera driver answering on it.
void buildImx8mpVvcam(Board &board, const BoardOptions &options)
{
    addSocId(board, "i.MX8MP");
    addDeviceTreeCameras(board, options, "veltra_camera_vvcam");

    VideoNodeConfig capture;
    capture.driver = "viv_v4l2_device";
    capture.card = "VIV";
    capture.busInfo = "platform:viv0";
    capture.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    capture.pixelFormats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_NV16};
    capture.framesPerSecond = options.framesPerSecond;
    addCaptureNodeCameras(board, options, capture);
}

} // namespace sim::profile
