#pragma once

#include <linux/media.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/v4l2/media_device_error.h"
#include "capture/v4l2/media_object.h"

namespace V4L2 {

// The graph of one media device, read once from the kernel's topology when
// constructed; the node is closed again before the constructor returns.
// Only data links become link objects; ancillary links and link types this
// code does not know are left out. Movable; the objects stay where they are
// when it moves.
class MediaDevice {
public:
    // Throws MediaDeviceError when the node cannot be opened or its topology
    // cannot be read or is inconsistent.
    explicit MediaDevice(std::string path);
    MediaDevice(MediaDevice &&) noexcept = default;
    MediaDevice &operator=(MediaDevice &&) noexcept = default;
    MediaDevice(const MediaDevice &) = delete;
    MediaDevice &operator=(const MediaDevice &) = delete;

    const std::string &GetDriverName() const { return driverName_; }
    const std::string &GetPath() const { return path_; }
    const std::string &GetModel() const { return model_; }
    const std::string &GetSerial() const { return serial_; }
    const std::string &GetBusInfo() const { return busInfo_; }
    uint32_t GetMediaVersion() const { return mediaVersion_; }
    uint32_t GetHardwareRevision() const { return hardwareRevision_; }
    uint32_t GetDriverVersion() const { return driverVersion_; }
    const std::vector<MediaEntity *> &GetEntities() const { return entities_; }

    // The object with this id, or nullptr.
    MediaObject *FindObject(uint32_t id) const;

private:
    struct Topology;

    void ReadDeviceInfo(int fd);
    void BuildEntities(const Topology &topology);
    void BuildPads(const Topology &topology);
    void BuildLinks(const Topology &topology);
    template <typename Object>
    Object *Find(uint32_t id) const;
    void Enter(std::unique_ptr<MediaObject> object);

    std::string driverName_;
    std::string path_;
    std::string model_;
    std::string serial_;
    std::string busInfo_;
    uint32_t mediaVersion_ = 0;
    uint32_t hardwareRevision_ = 0;
    uint32_t driverVersion_ = 0;
    std::map<uint32_t, std::unique_ptr<MediaObject>> objects_;
    std::vector<MediaEntity *> entities_;
};

// The device-node paths of the graph's capture entity (the first with a
// V4L2 video interface) and of its camera sensor. Throws std::runtime_error
// when either is missing or cannot be resolved.
std::pair<std::string, std::string> FindCaptureAndCameraNodes(const MediaDevice &device);

} // namespace V4L2
