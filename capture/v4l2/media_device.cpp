/*
 * Reads one media controller device into an object graph. The constructor opens the node, reads
 * its info, fetches the topology with two MEDIA_IOC_G_TOPOLOGY calls, and then builds entities,
 * pads and links in that order, because each later kind looks up objects of the earlier kinds by
 * id. Every object is owned by objects_, keyed by its id; entities_ lists the entities in topology
 * order, and pads and links are reached through raw pointers held by entities and pads.
 * FindCaptureAndCameraNodes then searches that graph for a capture node and a sensor.
 */
#include "capture/v4l2/media_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "capture/v4l2/device_enumeration.h"
#include "platform/kernel_text.h"
#include "platform/os.h"
#include "platform/unique_fd.h"

namespace V4L2 {
namespace {

// The link type sits in the masked bits of flags; other bits such as MEDIA_LNK_FL_ENABLED do not
// affect the type test.
bool isInterfaceLink(const media_v2_link &link)
{
    return (link.flags & MEDIA_LNK_FL_LINK_TYPE) == MEDIA_LNK_FL_INTERFACE_LINK;
}

bool isDataLink(const media_v2_link &link)
{
    return (link.flags & MEDIA_LNK_FL_LINK_TYPE) == MEDIA_LNK_FL_DATA_LINK;
}

} // namespace

MediaDeviceError::MediaDeviceError(const std::string &text) : GenTLProducer::Exception(text) {}

// The system's message for the error number is appended to the text, giving for example "Failed to
// get media device info: " followed by that message.
MediaDeviceError::MediaDeviceError(int errorNumber, const std::string &text)
    : GenTLProducer::Exception(text + ": " + std::strerror(errorNumber))
{
}

bool MediaEntity::IsCameraSensor() const
{
    return function_ == MEDIA_ENT_F_CAM_SENSOR;
}

bool MediaLink::IsEnabled() const
{
    return (flags_ & MEDIA_LNK_FL_ENABLED) != 0;
}

MediaEntity::Kind MediaEntity::GetKind() const
{
    // Only the type bits of the function are compared. A device node or a sub-device maps to its
    // Kind, and any other type throws InternalError.
    switch (function_ & MEDIA_ENT_TYPE_MASK) {
    case MEDIA_ENT_T_DEVNODE:
        return Kind::DeviceNode;
    case MEDIA_ENT_T_V4L2_SUBDEV:
        return Kind::SubDevice;
    default:
        throw GenTLProducer::InternalError("Unhandled media entity type");
    }
}

MediaPad::Direction MediaPad::GetDirection() const
{
    // Sink is tested first, so a pad flagged both ways reads as Sink; a pad with neither flag
    // throws.
    if (flags_ & MEDIA_PAD_FL_SINK)
        return Direction::Sink;
    if (flags_ & MEDIA_PAD_FL_SOURCE)
        return Direction::Source;
    throw GenTLProducer::InternalError("Unhandled media pad type");
}

const char *ToString(MediaPad::Direction direction)
{
    // Any value other than Sink prints as Source.
    return direction == MediaPad::Direction::Sink ? "Sink" : "Source";
}

// The kernel's answer to MEDIA_IOC_G_TOPOLOGY with the arrays it filled.
struct MediaDevice::Topology {
    std::vector<media_v2_entity> entities;
    std::vector<media_v2_interface> interfaces;
    std::vector<media_v2_pad> pads;
    std::vector<media_v2_link> links;

    // Fills all four arrays from the file descriptor of an opened media node.
    static Topology Read(int fd);
    const media_v2_interface *FindInterface(uint32_t id) const;
};

MediaDevice::Topology MediaDevice::Topology::Read(int fd)
{
    media_v2_topology counts;
    // The first call is made with zeroed array pointers and only asks the kernel for the count of
    // each array.
    std::memset(&counts, 0, sizeof(counts));
    if (platform::os().ioctl(fd, MEDIA_IOC_G_TOPOLOGY, &counts) == -1)
        throw MediaDeviceError(errno, "Failed to get media device topology");

    Topology topology;
    topology.entities.resize(counts.num_entities);
    topology.interfaces.resize(counts.num_interfaces);
    topology.pads.resize(counts.num_pads);
    topology.links.resize(counts.num_links);
    // The counts are sent back together with the pointers as the capacity of each array, and the
    // kernel fills the arrays at those addresses.
    media_v2_topology request = counts;
    request.ptr_entities = reinterpret_cast<uintptr_t>(topology.entities.data());
    request.ptr_interfaces = reinterpret_cast<uintptr_t>(topology.interfaces.data());
    request.ptr_pads = reinterpret_cast<uintptr_t>(topology.pads.data());
    request.ptr_links = reinterpret_cast<uintptr_t>(topology.links.data());
    if (platform::os().ioctl(fd, MEDIA_IOC_G_TOPOLOGY, &request) == -1)
        throw MediaDeviceError(errno, "Failed to get media device topology");

    // The graph may have shrunk between the two calls; never read past what
    // the kernel filled.
    topology.entities.resize(std::min(counts.num_entities, request.num_entities));
    topology.interfaces.resize(std::min(counts.num_interfaces, request.num_interfaces));
    topology.pads.resize(std::min(counts.num_pads, request.num_pads));
    topology.links.resize(std::min(counts.num_links, request.num_links));
    return topology;
}

const media_v2_interface *MediaDevice::Topology::FindInterface(uint32_t id) const
{
    // A linear search; the result is null when no interface has that id.
    for (const media_v2_interface &record : interfaces)
        if (record.id == id)
            return &record;
    return nullptr;
}

MediaDevice::MediaDevice(std::string path) : path_(std::move(path))
{
    // The descriptor closes when the constructor returns or throws; the built graph keeps no file
    // open.
    platform::UniqueFd<platform::CloseThroughOs> fd(platform::os().open(path_, O_RDWR));
    if (!fd)
        throw MediaDeviceError(errno, "Failed to open media device node");
    ReadDeviceInfo(fd.get());
    Topology topology = Topology::Read(fd.get());
    BuildEntities(topology);
    BuildPads(topology);
    BuildLinks(topology);
}

void MediaDevice::ReadDeviceInfo(int fd)
{
    media_device_info info;
    std::memset(&info, 0, sizeof(info));
    if (platform::os().ioctl(fd, MEDIA_IOC_DEVICE_INFO, &info) == -1)
        throw MediaDeviceError(errno, "Failed to get media device info");
    driverName_ = platform::KernelText(info.driver);
    model_ = platform::KernelText(info.model);
    serial_ = platform::KernelText(info.serial);
    busInfo_ = platform::KernelText(info.bus_info);
    mediaVersion_ = info.media_version;
    hardwareRevision_ = info.hw_revision;
    driverVersion_ = info.driver_version;
}

void MediaDevice::Enter(std::unique_ptr<MediaObject> object)
{
    // An object whose id is already present replaces the earlier entry in objects_.
    uint32_t id = object->GetId();
    objects_[id] = std::move(object);
}

template <typename Object>
Object *MediaDevice::Find(uint32_t id) const
{
    // dynamic_cast yields null both for an unknown id and for an object of another kind, such as a
    // pad id looked up as an entity.
    return dynamic_cast<Object *>(FindObject(id));
}

MediaObject *MediaDevice::FindObject(uint32_t id) const
{
    auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : found->second.get();
}

void MediaDevice::BuildEntities(const Topology &topology)
{
    for (const media_v2_entity &record : topology.entities) {
        auto entity =
            std::make_unique<MediaEntity>(this, record.id, platform::KernelText(record.name), record.function);
        // entities_ holds non-owning pointers in topology order, which is the order
        // FindCaptureAndCameraNodes scans.
        entities_.push_back(entity.get());
        Enter(std::move(entity));
    }
}

void MediaDevice::BuildPads(const Topology &topology)
{
    for (const media_v2_pad &record : topology.pads) {
        // All entities exist by now, so a pad that names an unknown entity aborts construction of
        // the whole device.
        auto *entity = Find<MediaEntity>(record.entity_id);
        if (entity == nullptr)
            throw MediaDeviceError("Could not find parent entity for pad");
        auto pad = std::make_unique<MediaPad>(this, record.id, entity, record.flags);
        entity->AddPad(pad.get());
        Enter(std::move(pad));
    }
}

void MediaDevice::BuildLinks(const Topology &topology)
{
    for (const media_v2_link &record : topology.links) {
        // An interface link runs from an interface (source_id) to an entity (sink_id) and gives
        // that entity the device numbers its node is resolved from.
        if (isInterfaceLink(record)) {
            auto *entity = Find<MediaEntity>(record.sink_id);
            if (entity == nullptr)
                throw MediaDeviceError("Could not find entity referenced by link");
            const media_v2_interface *interface = topology.FindInterface(record.source_id);
            if (interface == nullptr)
                throw MediaDeviceError("Could not find interface referenced by link");
            entity->SetInterface({interface->intf_type, interface->devnode.major, interface->devnode.minor});
            continue;
        }
        // Ancillary links (a lens or flash bound to its sensor) and link types
        // newer than this code join entities rather than pads and carry no
        // frames: the capture path never follows them.
        if (!isDataLink(record))
            continue;
        // A data link joins two pads, all of which BuildPads has already built, so a missing pad
        // aborts construction.
        auto *source = Find<MediaPad>(record.source_id);
        auto *sink = Find<MediaPad>(record.sink_id);
        if (source == nullptr || sink == nullptr)
            throw MediaDeviceError("Could not find both pads referenced by link");
        auto link = std::make_unique<MediaLink>(this, record.id, source, sink, record.flags);
        // The link is recorded on both pads so the graph can be walked from either end, while
        // objects_ keeps ownership.
        source->AddLink(link.get());
        sink->AddLink(link.get());
        Enter(std::move(link));
    }
}

std::pair<std::string, std::string> FindCaptureAndCameraNodes(const MediaDevice &device)
{
    const MediaEntity *capture = nullptr;
    // The first entity in topology order whose interface is a V4L video node becomes the capture
    // node; any later ones are ignored.
    for (const MediaEntity *entity : device.GetEntities()) {
        if (entity->GetInterface() && entity->GetInterface()->type == MEDIA_INTF_T_V4L_VIDEO) {
            capture = entity;
            break;
        }
    }
    if (capture == nullptr)
        throw std::runtime_error("Could not find capture device");
    // ResolveCharDeviceNode throws runtime_error when the uevent file names no node, which ends
    // the search for this device.
    std::string capturePath = ResolveCharDeviceNode(capture->GetInterface()->major, capture->GetInterface()->minor);

    const MediaEntity *camera = nullptr;
    // The sensor is chosen on its own, as the first entity with the camera-sensor function,
    // without following links from the capture entity.
    for (const MediaEntity *entity : device.GetEntities()) {
        if (entity->IsCameraSensor()) {
            camera = entity;
            break;
        }
    }
    if (camera == nullptr)
        throw std::runtime_error("Could not find camera device");
    // A sensor with no interface link has no device numbers to resolve, so the search throws
    // instead of returning an empty path.
    if (!camera->GetInterface())
        throw std::runtime_error("Camera entity does not have an interface");
    std::string cameraPath = ResolveCharDeviceNode(camera->GetInterface()->major, camera->GetInterface()->minor);
    // The order matches CameraNodePair: the capture path first, then the camera path.
    return {std::move(capturePath), std::move(cameraPath)};
}

} // namespace V4L2
