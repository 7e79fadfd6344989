#include "sim/media_node.h"

#include <linux/version.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel_text.h"

namespace sim {
namespace {

constexpr uint32_t kTopologyVersion = 1;

// A user array of the topology has room for the records, or is not asked for.
template <typename Source>
bool fits(__u64 pointer, __u32 count, const std::vector<Source> &sources)
{
    return pointer == 0 || count >= sources.size();
}

// Fills one user array of the topology, when asked for.
template <typename Record, typename Source, typename Convert>
void fillArray(__u64 pointer, const std::vector<Source> &sources, Convert convert)
{
    if (pointer == 0)
        return;
    auto *records = reinterpret_cast<Record *>(static_cast<uintptr_t>(pointer));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::memset(&records[i], 0, sizeof(Record));
        convert(sources[i], records[i]);
    }
}

} // namespace

uint32_t MediaGraph::addEntity(std::string name, uint32_t function)
{
    uint32_t id = nextId_++;
    entities_.push_back({id, std::move(name), function});
    return id;
}

uint32_t MediaGraph::addPad(uint32_t entityId, uint32_t flags)
{
    uint32_t index = static_cast<uint32_t>(
        std::count_if(pads_.begin(), pads_.end(), [entityId](const Pad &pad) { return pad.entityId == entityId; }));
    uint32_t id = nextId_++;
    pads_.push_back({id, entityId, flags, index});
    return id;
}

uint32_t MediaGraph::addInterface(uint32_t entityId, uint32_t type, dev_t number)
{
    uint32_t id = nextId_++;
    interfaces_.push_back({id, type, ::major(number), ::minor(number)});
    addLink(id, entityId, MEDIA_LNK_FL_INTERFACE_LINK | MEDIA_LNK_FL_ENABLED | MEDIA_LNK_FL_IMMUTABLE);
    return id;
}

uint32_t MediaGraph::linkPads(uint32_t sourcePadId, uint32_t sinkPadId, uint32_t flags)
{
    return addLink(sourcePadId, sinkPadId, MEDIA_LNK_FL_DATA_LINK | flags);
}

uint32_t MediaGraph::addLink(uint32_t sourceId, uint32_t sinkId, uint32_t flags)
{
    uint32_t id = nextId_++;
    links_.push_back({id, sourceId, sinkId, flags});
    return id;
}

MediaNode::MediaNode(dev_t number, MediaDeviceInfo info, MediaGraph graph)
    : SimulatedNode(number), info_(std::move(info)), graph_(std::move(graph))
{
}

int MediaNode::handleIoctl(int, unsigned long request, void *argument)
{
    switch (request) {
    case MEDIA_IOC_DEVICE_INFO:
        return deviceInfo(*static_cast<media_device_info *>(argument));
    case MEDIA_IOC_G_TOPOLOGY:
        return topology(*static_cast<media_v2_topology *>(argument));
    default:
        errno = ENOTTY;
        return -1;
    }
}

int MediaNode::deviceInfo(media_device_info &info) const
{
    std::memset(&info, 0, sizeof(info));
    platform::SetKernelText(info.driver, info_.driver);
    platform::SetKernelText(info.model, info_.model);
    platform::SetKernelText(info.serial, info_.serial);
    platform::SetKernelText(info.bus_info, info_.busInfo);
    info.media_version = KERNEL_VERSION(6, 1, 0);
    info.hw_revision = info_.hardwareRevision;
    info.driver_version = info_.driverVersion;
    return 0;
}

int MediaNode::topology(media_v2_topology &topology) const
{
    topology.topology_version = kTopologyVersion;
    if (!fits(topology.ptr_entities, topology.num_entities, graph_.entities()) ||
        !fits(topology.ptr_interfaces, topology.num_interfaces, graph_.interfaces()) ||
        !fits(topology.ptr_pads, topology.num_pads, graph_.pads()) ||
        !fits(topology.ptr_links, topology.num_links, graph_.links())) {
        errno = ENOSPC;
        return -1;
    }
    fillArray<media_v2_entity>(topology.ptr_entities, graph_.entities(),
                               [](const MediaGraph::Entity &entity, media_v2_entity &record) {
                                   record.id = entity.id;
                                   platform::SetKernelText(record.name, entity.name);
                                   record.function = entity.function;
                               });
    fillArray<media_v2_interface>(topology.ptr_interfaces, graph_.interfaces(),
                                  [](const MediaGraph::Interface &interface, media_v2_interface &record) {
                                      record.id = interface.id;
                                      record.intf_type = interface.type;
                                      record.devnode.major = interface.major;
                                      record.devnode.minor = interface.minor;
                                  });
    fillArray<media_v2_pad>(topology.ptr_pads, graph_.pads(), [](const MediaGraph::Pad &pad, media_v2_pad &record) {
        record.id = pad.id;
        record.entity_id = pad.entityId;
        record.flags = pad.flags;
        record.index = pad.index;
    });
    fillArray<media_v2_link>(topology.ptr_links, graph_.links(),
                             [](const MediaGraph::Link &link, media_v2_link &record) {
                                 record.id = link.id;
                                 record.source_id = link.sourceId;
                                 record.sink_id = link.sinkId;
                                 record.flags = link.flags;
                             });
    topology.num_entities = static_cast<__u32>(graph_.entities().size());
    topology.num_interfaces = static_cast<__u32>(graph_.interfaces().size());
    topology.num_pads = static_cast<__u32>(graph_.pads().size());
    topology.num_links = static_cast<__u32>(graph_.links().size());
    return 0;
}

} // namespace sim
