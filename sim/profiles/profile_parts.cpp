/*
 * Helpers that the board profiles combine to fill a Board: the SoC id file, device-tree nodes for
 * the cameras, and two ways to attach a camera. In the first, a capture node carries the camera
 * driver as its companion and also gives the camera its path. In the second, the camera driver
 * sits on a reserved sub-device slot beside a capture node of its own, and addSensorEntity gives
 * it a sensor entity in the media graph.
 */
#include "sim/profiles/profile_parts.h"

#include <cstdio>

namespace sim::profile {

void addSocId(Board &board, const std::string &socId)
{
    board.os().addFile("/sys/devices/soc0/soc_id", socId + "\n");
}

void addDeviceTreeCameras(Board &board, const BoardOptions &options, const std::string &nodeName)
{
    for (unsigned i = 0; i < options.cameras.size(); ++i) {
        char bus[32];
        // Each camera's bus address steps by 0x10000, so camera 1 gives "i2c@30a30000".
        std::snprintf(bus, sizeof(bus), "i2c@%x", 0x30a20000u + 0x10000u * i);
        std::string node = "/proc/device-tree/soc@0/bus@30800000/" + std::string(bus) + "/" + nodeName + "@36/";
        uint32_t port = options.cameras[i].csiPort;
        // The port is stored as one 32-bit big-endian cell, as device-tree properties are: port 1
        // becomes the bytes 00 00 00 01.
        std::string cell = {char(port >> 24), char(port >> 16), char(port >> 8), char(port)};
        board.os().addFile(node + "csi_id", cell);
        // Device-tree string properties end in a NUL byte, so the name file carries one.
        board.os().addFile(node + "name", nodeName + std::string(1, '\0'));
    }
}

void addCaptureNodeCameras(Board &board, const BoardOptions &options, const VideoNodeConfig &config)
{
    for (const CameraSpec &spec : options.cameras) {
        Board::PlacedVideoNode capture = board.addVideoNode(config);
        // The camera driver is made for ExtendedControls access with the capture node's number,
        // then attached to that node as its companion.
        std::shared_ptr<DeviceNode> camera =
            options.cameraFactory(spec, CameraAccessMethod::ExtendedControls, capture.node->number());
        capture.node->attachCompanion(camera);
        // The capture path serves as both the capture and the camera path, since the camera driver
        // answers on the capture node.
        board.addCamera({spec, capture.path, capture.path, capture.node, camera});
    }
}

std::string sensorEntityName(unsigned bus)
{
    // Bus 2 gives "veltra-camera 2-0036".
    return "veltra-camera " + std::to_string(bus) + "-0036";
}

SubdevCameraNode addSubdevCameraNode(Board &board, const BoardOptions &options, unsigned index)
{
    // The slot is reserved first so that its number can go to the factory before the camera node
    // is placed on it.
    Board::NodeSlot slot = board.reserveSubdevSlot();
    std::shared_ptr<DeviceNode> camera =
        options.cameraFactory(options.cameras[index], CameraAccessMethod::NativeRequests, slot.number);
    board.placeNode(slot, camera);
    return {slot, camera};
}

SubdevCamera addSubdevCamera(Board &board, const BoardOptions &options, unsigned index,
                             const VideoNodeConfig &captureConfig)
{
    SubdevCameraNode camera = addSubdevCameraNode(board, options, index);
    Board::PlacedVideoNode capture = board.addVideoNode(captureConfig);
    board.addCamera({options.cameras[index], capture.path, camera.slot.path, capture.node, camera.node});
    return {camera.slot, capture};
}

uint32_t addSensorEntity(MediaGraph &graph, unsigned bus, dev_t subdevNumber)
{
    uint32_t sensor = graph.addEntity(sensorEntityName(bus), MEDIA_ENT_F_CAM_SENSOR);
    uint32_t sensorOut = graph.addPad(sensor, MEDIA_PAD_FL_SOURCE);
    graph.addInterface(sensor, MEDIA_INTF_T_V4L_SUBDEV, subdevNumber);
    return sensorOut;
}

} // namespace sim::profile
