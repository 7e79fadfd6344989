#pragma once

#include <linux/media.h>
#include <linux/version.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulated_node.h"

namespace sim {

// A media-controller graph as the kernel reports it: entities, interfaces,
// pads and links sharing one id space.
class MediaGraph {
public:
    struct Entity {
        uint32_t id;
        std::string name;
        uint32_t function;
    };
    struct Interface {
        uint32_t id;
        uint32_t type;
        uint32_t major;
        uint32_t minor;
    };
    struct Pad {
        uint32_t id;
        uint32_t entityId;
        uint32_t flags;
        uint32_t index;
    };
    struct Link {
        uint32_t id;
        uint32_t sourceId;
        uint32_t sinkId;
        uint32_t flags;
    };

    uint32_t addEntity(std::string name, uint32_t function);
    // A pad of the entity, numbered within it in the order added.
    uint32_t addPad(uint32_t entityId, uint32_t flags);
    // A device-node interface linked to the entity.
    uint32_t addInterface(uint32_t entityId, uint32_t type, dev_t number);
    // A data link between two pads, by default enabled and immutable.
    uint32_t linkPads(uint32_t sourcePadId, uint32_t sinkPadId,
                      uint32_t flags = MEDIA_LNK_FL_ENABLED | MEDIA_LNK_FL_IMMUTABLE);
    // Any link record, also inconsistent ones (tests of the reader).
    uint32_t addLink(uint32_t sourceId, uint32_t sinkId, uint32_t flags);

    const std::vector<Entity> &entities() const { return entities_; }
    const std::vector<Interface> &interfaces() const { return interfaces_; }
    const std::vector<Pad> &pads() const { return pads_; }
    const std::vector<Link> &links() const { return links_; }

private:
    uint32_t nextId_ = 1;
    std::vector<Entity> entities_;
    std::vector<Interface> interfaces_;
    std::vector<Pad> pads_;
    std::vector<Link> links_;
};

struct MediaDeviceInfo {
    std::string driver;
    std::string model = "simulated media device";
    std::string serial;
    std::string busInfo = "platform:simulated";
    uint32_t hardwareRevision = 0;
    uint32_t driverVersion = KERNEL_VERSION(6, 1, 0);
};

// A /dev/mediaN node answering MEDIA_IOC_DEVICE_INFO and MEDIA_IOC_G_TOPOLOGY
// (counts only when the arrays are null; ENOSPC when an array is too small).
class MediaNode final : public SimulatedNode {
public:
    MediaNode(dev_t number, MediaDeviceInfo info, MediaGraph graph);

protected:
    int handleIoctl(int fd, unsigned long request, void *argument) override;

private:
    int deviceInfo(media_device_info &info) const;
    int topology(media_v2_topology &topology) const;

    MediaDeviceInfo info_;
    MediaGraph graph_;
};

} // namespace sim
