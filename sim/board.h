#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/camera/camera_driver_node.h"
#include "sim/media_node.h"
#include "sim/simulated_os.h"
#include "sim/video_node.h"

namespace sim {

// One camera module attached to a simulated board.
struct CameraSpec {
    std::string modelName = "kwM3800-25xne";
    std::string serialNumber = "SIM0000001";
    uint32_t csiPort = 0;
};

// Makes the camera driver's node of one camera with the given device number.
using CameraNodeFactory = std::function<std::shared_ptr<DeviceNode>(const CameraSpec &, CameraAccessMethod, dev_t)>;

// The simulated camera driver with its microcontroller.
CameraNodeFactory SimulatedCameraFactory();

// A camera as a board placed it.
struct PlacedCamera {
    CameraSpec spec;
    std::string capturePath;
    std::string cameraPath;
    std::shared_ptr<VideoNode> capture;
    std::shared_ptr<DeviceNode> camera;
};

class IspModel;
// The ISP of a simulated camera; nullptr for a camera of another kind.
std::shared_ptr<IspModel> ispOf(const PlacedCamera &camera);

// A simulated board: its file system with system files and device nodes, and
// the cameras placed on it. Device numbers and /sys/dev/char uevent files are
// given out as nodes are added.
class Board {
public:
    explicit Board(std::string name);
    ~Board();
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    const std::string &name() const { return name_; }
    SimulatedOs &os() { return os_; }
    const std::vector<PlacedCamera> &cameras() const { return cameras_; }
    // The capture node at `path`, or nullptr.
    std::shared_ptr<VideoNode> videoNode(const std::string &path) const;

    // A device path and number, with its uevent file written.
    struct NodeSlot {
        std::string path;
        dev_t number;
    };
    NodeSlot reserveVideoSlot();
    NodeSlot reserveSubdevSlot();
    NodeSlot reserveMediaSlot();

    struct PlacedVideoNode {
        std::string path;
        std::shared_ptr<VideoNode> node;
    };
    PlacedVideoNode addVideoNode(const VideoNodeConfig &config);
    std::shared_ptr<MediaNode> addMediaNode(MediaDeviceInfo info, MediaGraph graph);
    void placeNode(const NodeSlot &slot, std::shared_ptr<DeviceNode> node);
    void addCamera(PlacedCamera camera);
    // Trigger line 0 of camera `camera` (in placing order) goes to `high`;
    // false when there is no such camera or it has no simulated ISP.
    bool setTriggerLine(std::size_t camera, bool high) const;
    // The device at `path` disappears: removed from the file system, and a
    // simulated node answers ENODEV from then on.
    void unplug(const std::string &path);

private:
    NodeSlot reserveSlot(const std::string &name, unsigned major, unsigned minor);

    std::string name_;
    SimulatedOs os_;
    std::map<std::string, std::shared_ptr<VideoNode>> videoNodes_;
    std::vector<std::shared_ptr<DeviceNode>> nodes_;
    std::vector<PlacedCamera> cameras_;
    unsigned nextVideo_ = 0;
    unsigned nextSubdev_ = 0;
    unsigned nextV4lMinor_ = 0;
    unsigned nextMedia_ = 0;
};

} // namespace sim
