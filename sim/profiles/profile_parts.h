#pragma once

#include <string>

#include "sim/board_profiles.h"

// Building blocks shared by the board profiles.
namespace sim::profile {

void addSocId(Board &board, const std::string &socId);
// One device-tree camera node <nodeName>@36 per camera, on I2C bus i, with
// its CSI port as csi_id cell.
void addDeviceTreeCameras(Board &board, const BoardOptions &options, const std::string &nodeName);
// Boards whose capture node carries the camera driver: one capture node per
// camera, with the camera driver as its companion.
void addCaptureNodeCameras(Board &board, const BoardOptions &options, const VideoNodeConfig &config);
// A sensor's entity name as its driver registers it.
std::string sensorEntityName(unsigned bus);
// Boards whose cameras have sub-device nodes of their own: places camera
// `index`'s driver node on a sub-device slot.
struct SubdevCameraNode {
    Board::NodeSlot slot;
    std::shared_ptr<DeviceNode> node;
};
SubdevCameraNode addSubdevCameraNode(Board &board, const BoardOptions &options, unsigned index);
// The same, with a capture node of its own, and adds the camera.
struct SubdevCamera {
    Board::NodeSlot cameraSlot;
    Board::PlacedVideoNode capture;
};
SubdevCamera addSubdevCamera(Board &board, const BoardOptions &options, unsigned index,
                             const VideoNodeConfig &captureConfig);
// A camera's sensor entity on I2C `bus` with its sub-device interface;
// returns the sensor's source pad.
uint32_t addSensorEntity(MediaGraph &graph, unsigned bus, dev_t subdevNumber);

// How a capture node stores the ISP's YUV 4:2:0 output under the NV12 label.
enum class Yuv420Storage { Nv12, LineInterleaved };
void buildImx8mCsi(Board &board, const BoardOptions &options, const std::string &socId, Yuv420Storage yuv420Storage);
void buildImx8mpIsi(Board &board, const BoardOptions &options);
void buildImx8mpVvcam(Board &board, const BoardOptions &options);
void buildTegra(Board &board, const BoardOptions &options, int chipId);
void buildGeneric(Board &board, const BoardOptions &options);

} // namespace sim::profile
