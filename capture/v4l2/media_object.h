#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace V4L2 {

class MediaDevice;
class MediaLink;
class MediaPad;

// One object of a media graph, identified by the kernel's object id.
class MediaObject {
public:
    MediaObject(const MediaDevice *device, uint32_t id) : device_(device), id_(id) {}
    virtual ~MediaObject() = default;
    MediaObject(const MediaObject &) = delete;
    MediaObject &operator=(const MediaObject &) = delete;

    const MediaDevice *GetDevice() const { return device_; }
    uint32_t GetId() const { return id_; }

private:
    const MediaDevice *device_;
    uint32_t id_;
};

// A media entity: a sensor, a bridge, a DMA engine, ...
class MediaEntity final : public MediaObject {
public:
    enum class Kind { DeviceNode, SubDevice };

    // The device node through which the entity is reached.
    struct Interface {
        uint32_t type; // MEDIA_INTF_T_*
        uint32_t major;
        uint32_t minor;
    };

    MediaEntity(const MediaDevice *device, uint32_t id, std::string name, uint32_t function)
        : MediaObject(device, id), name_(std::move(name)), function_(function)
    {
    }

    const std::string &GetName() const { return name_; }
    uint32_t GetFunction() const { return function_; }
    const std::optional<Interface> &GetInterface() const { return interface_; }
    const std::vector<MediaPad *> &GetPads() const { return pads_; }

    bool IsCameraSensor() const;
    // Throws GenTLProducer::InternalError for a function of another family.
    Kind GetKind() const;

    void SetInterface(const Interface &interface) { interface_ = interface; }
    void AddPad(MediaPad *pad) { pads_.push_back(pad); }

private:
    std::string name_;
    uint32_t function_;
    std::optional<Interface> interface_;
    std::vector<MediaPad *> pads_;
};

class MediaPad final : public MediaObject {
public:
    enum class Direction { Sink, Source };

    MediaPad(const MediaDevice *device, uint32_t id, MediaEntity *entity, uint32_t flags)
        : MediaObject(device, id), entity_(entity), flags_(flags)
    {
    }

    MediaEntity *GetEntity() const { return entity_; }
    uint32_t GetFlags() const { return flags_; }
    const std::vector<MediaLink *> &GetLinks() const { return links_; }
    // Throws GenTLProducer::InternalError when the pad is neither sink nor source.
    Direction GetDirection() const;

    void AddLink(MediaLink *link) { links_.push_back(link); }

private:
    MediaEntity *entity_;
    uint32_t flags_;
    std::vector<MediaLink *> links_;
};

const char *ToString(MediaPad::Direction direction);

// A data link from a source pad to a sink pad.
class MediaLink final : public MediaObject {
public:
    MediaLink(const MediaDevice *device, uint32_t id, MediaPad *source, MediaPad *sink, uint32_t flags)
        : MediaObject(device, id), source_(source), sink_(sink), flags_(flags)
    {
    }

    MediaPad *GetSource() const { return source_; }
    MediaPad *GetSink() const { return sink_; }
    // MEDIA_LNK_FL_*.
    uint32_t GetFlags() const { return flags_; }
    // Frames travel over the link (MEDIA_LNK_FL_ENABLED).
    bool IsEnabled() const;

private:
    MediaPad *source_;
    MediaPad *sink_;
    uint32_t flags_;
};

} // namespace V4L2
