#include "sim/profiles/profile_parts.h"

namespace sim::profile {
namespace {

// Private controls of the Tegra video-input driver, numbered from its base in
// the camera control class.
constexpr uint32_t kTegraControlBase = V4L2_CTRL_CLASS_CAMERA | 0x2000;
constexpr uint32_t kSensorModeControl = kTegraControlBase + 0x08;
constexpr uint32_t kLowLatencyControl = kTegraControlBase + 0x6d;

// The video input's DMA writes lines at multiples of its stride alignment:
// 256 bytes on the T186, 64 bytes on the later chips.
uint32_t strideAlignmentOf(int chipId)
{
    return chipId == 24 ? 256 : 64;
}

} // namespace

// Tegra boards, told apart by their fuse chip id: one "tegra-video" capture
// node per camera, the camera driver answering on it.
void buildTegra(Board &board, const BoardOptions &options, int chipId)
{
    board.os().addFile("/sys/module/tegra_fuse/parameters/tegra_chip_id", std::to_string(chipId) + "\n");

    VideoNodeConfig capture;
    capture.driver = "tegra-video";
    capture.card = "vi-output, veltra-camera";
    capture.busInfo = "platform:tegra-capture-vi:0";
    capture.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    capture.pixelFormats = {V4L2_PIX_FMT_UYVY};
    if (options.tegraNv12)
        capture.pixelFormats.push_back(V4L2_PIX_FMT_NV12);
    capture.lineRules = {strideAlignmentOf(chipId), true};
    capture.controls = {{kSensorModeControl, "Sensor Mode", 0, 7, 1, 0},
                        {kLowLatencyControl, "Low Latency Mode", 0, 1, 1, 0, 0, V4L2_CTRL_TYPE_BOOLEAN}};
    capture.framesPerSecond = options.framesPerSecond;
    addCaptureNodeCameras(board, options, capture);
}

} // namespace sim::profile
