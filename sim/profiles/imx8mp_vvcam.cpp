#include "sim/profiles/profile_parts.h"

namespace sim::profile {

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
