#include "sim/board.h"

#include <sys/sysmacros.h>

#include "sim/camera/isp_model.h"

namespace sim {

std::shared_ptr<IspModel> ispOf(const PlacedCamera &camera)
{
    const auto driver = std::dynamic_pointer_cast<CameraDriverNode>(camera.camera);
    if (!driver)
        return nullptr;
    return std::dynamic_pointer_cast<IspModel>(driver->microcontroller().i2cDevice(IspI2cAddress));
}

namespace {

constexpr unsigned kV4lMajor = 81;
constexpr unsigned kMediaMajor = 239;

// The capture node receives the frames the camera's ISP sends: none while it
// is stalled, and in trigger mode one per trigger; each shows what the ISP's
// image source (the sensor or its test-pattern generator) makes.
void gateFramesOnIsp(const PlacedCamera &camera)
{
    const std::shared_ptr<IspModel> isp = ispOf(camera);
    if (!isp || !camera.capture)
        return;
    camera.capture->setFrameGate([isp] { return isp->releaseFrame(); });
    camera.capture->setSceneSource([isp] { return isp->scene(); });
}

} // namespace

CameraNodeFactory SimulatedCameraFactory()
{
    return [](const CameraSpec &spec, CameraAccessMethod access, dev_t number) {
        SimulatedCameraConfig config;
        config.number = number;
        config.driver.accessMethod = access;
        config.microcontroller.texts.modelName = spec.modelName;
        config.microcontroller.texts.serialNumber = spec.serialNumber;
        return std::shared_ptr<DeviceNode>(makeSimulatedCamera(std::move(config)));
    };
}

Board::Board(std::string name) : name_(std::move(name)) {}

Board::~Board()
{
    // Frame sources run on their own threads; stop them while the file
    // system they may unplug themselves from still exists. Nodes held
    // elsewhere outlive the board and must not reach back into it.
    for (auto &[path, node] : videoNodes_) {
        node->shutdown();
        node->setDisconnectHandler(nullptr);
    }
}

std::shared_ptr<VideoNode> Board::videoNode(const std::string &path) const
{
    auto found = videoNodes_.find(path);
    return found == videoNodes_.end() ? nullptr : found->second;
}

Board::NodeSlot Board::reserveSlot(const std::string &name, unsigned major, unsigned minor)
{
    std::string key = std::to_string(major) + ":" + std::to_string(minor);
    os_.addFile("/sys/dev/char/" + key + "/uevent",
                "MAJOR=" + std::to_string(major) + "\nMINOR=" + std::to_string(minor) + "\nDEVNAME=" + name + "\n");
    return {"/dev/" + name, makedev(major, minor)};
}

Board::NodeSlot Board::reserveVideoSlot()
{
    return reserveSlot("video" + std::to_string(nextVideo_++), kV4lMajor, nextV4lMinor_++);
}

Board::NodeSlot Board::reserveSubdevSlot()
{
    return reserveSlot("v4l-subdev" + std::to_string(nextSubdev_++), kV4lMajor, nextV4lMinor_++);
}

Board::NodeSlot Board::reserveMediaSlot()
{
    unsigned index = nextMedia_++;
    return reserveSlot("media" + std::to_string(index), kMediaMajor, index);
}

Board::PlacedVideoNode Board::addVideoNode(const VideoNodeConfig &config)
{
    NodeSlot slot = reserveVideoSlot();
    auto node = std::make_shared<VideoNode>(slot.number, config);
    // A capture node that disappears by itself leaves the file system too.
    node->setDisconnectHandler([this, path = slot.path] { os_.removeDevice(path); });
    videoNodes_[slot.path] = node;
    placeNode(slot, node);
    return {slot.path, node};
}

std::shared_ptr<MediaNode> Board::addMediaNode(MediaDeviceInfo info, MediaGraph graph)
{
    NodeSlot slot = reserveMediaSlot();
    auto node = std::make_shared<MediaNode>(slot.number, std::move(info), std::move(graph));
    placeNode(slot, node);
    return node;
}

void Board::placeNode(const NodeSlot &slot, std::shared_ptr<DeviceNode> node)
{
    nodes_.push_back(node);
    os_.addDevice(slot.path, std::move(node));
}

void Board::addCamera(PlacedCamera camera)
{
    gateFramesOnIsp(camera);
    cameras_.push_back(std::move(camera));
}

bool Board::setTriggerLine(std::size_t camera, bool high) const
{
    const std::shared_ptr<IspModel> isp = camera < cameras_.size() ? ispOf(cameras_[camera]) : nullptr;
    if (!isp)
        return false;
    isp->setTriggerLine(high);
    return true;
}

void Board::unplug(const std::string &path)
{
    std::shared_ptr<DeviceNode> node = os_.device(path);
    os_.removeDevice(path);
    if (auto simulated = std::dynamic_pointer_cast<SimulatedNode>(node))
        simulated->disconnect();
}

} // namespace sim
