#include "sim/profiles/profile_parts.h"

namespace sim::profile {

// i.MX8M Mini and Quad: one CSI bridge capture node per camera, driven
// single-planar; the camera driver answers on the same node. The bridge
// stores what arrives on the CSI-2 link: packed YUV 4:2:2, the ISP's 4:2:0
// output under the NV12 label (on the Mini line-interleaved, as the link
// carries it), and raw data of 8 to 12 bits (10 and 12 in 16-bit
// containers), labelled with the BGGR order whatever the sensor's pattern.
void buildImx8mCsi(Board &board, const BoardOptions &options, const std::string &socId, Yuv420Storage yuv420Storage)
{
    addSocId(board, socId);
    addDeviceTreeCameras(board, options, "veltra_camera");

    VideoNodeConfig capture;
    capture.driver = "mx6s-csi";
    capture.card = "i.MX6S_CSI";
    capture.busInfo = "platform:32e20000.csi1_bridge";
    capture.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    capture.pixelFormats = {V4L2_PIX_FMT_UYVY,   V4L2_PIX_FMT_YUYV,    V4L2_PIX_FMT_NV12,
                            V4L2_PIX_FMT_SBGGR8, V4L2_PIX_FMT_SBGGR10, V4L2_PIX_FMT_SBGGR12};
    capture.framesPerSecond = options.framesPerSecond;
    capture.storesYuv420LineInterleaved = yuv420Storage == Yuv420Storage::LineInterleaved;
    addCaptureNodeCameras(board, options, capture);
}

} // namespace sim::profile
