#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "capture/pipeline/platform_pipeline_handler.h"
#include "capture/v4l2/video_device.h"

// Opens a capture node for probing and preparing it.
using VideoDeviceOpener = std::function<std::unique_ptr<V4L2::IVideoDevice>(std::string_view)>;

// The Tegra video-input pipelines: the capture node carries the camera driver
// too, the board is told by its fuse chip id, and the width alignment depends
// on whether the capture node delivers NV12.
class PlatformPipelineHandlerNvidiaTegra : public PlatformPipelineHandler {
public:
    static constexpr const char *kCaptureDriver = "tegra-video";

    // One Tegra chip: its fuse chip id and its width alignments.
    struct Chip {
        int chipId;
        uint32_t alignmentWithNv12;
        uint32_t alignmentWithoutNv12;
    };

    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    // Switches the capture node to low-latency mode where it offers one.
    void PrepareCaptureDevice(std::string_view capturePath) override;
    uint32_t GetWidthAlignment(const std::string &capturePath) override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;

protected:
    PlatformPipelineHandlerNvidiaTegra(Chip chip, VideoDeviceOpener opener);

private:
    Chip chip_;
    VideoDeviceOpener opener_;
};

// The standard opener: the node as a capture device with the standard
// buffer-type selector.
VideoDeviceOpener StandardVideoDeviceOpener();

// The Tegra search shared by the three handlers: the capture nodes of the
// Tegra video-input driver, when the fuse chip id is `chipId`.
std::vector<CameraNodePair> FindTegraCameraDevices(const V4L2::EnumerateResult &enumeration, int chipId);

class PlatformPipelineHandlerNvidiaTegra186 final : public PlatformPipelineHandlerNvidiaTegra {
public:
    static constexpr const char *kName = "nvidia-t186";
    static constexpr Chip kChip{24, 256, 128};

    explicit PlatformPipelineHandlerNvidiaTegra186(VideoDeviceOpener opener = StandardVideoDeviceOpener())
        : PlatformPipelineHandlerNvidiaTegra(kChip, std::move(opener))
    {
    }
    const char *GetName() const override { return kName; }
};

class PlatformPipelineHandlerNvidiaTegra194 final : public PlatformPipelineHandlerNvidiaTegra {
public:
    static constexpr const char *kName = "nvidia-t194";
    static constexpr Chip kChip{25, 64, 32};

    explicit PlatformPipelineHandlerNvidiaTegra194(VideoDeviceOpener opener = StandardVideoDeviceOpener())
        : PlatformPipelineHandlerNvidiaTegra(kChip, std::move(opener))
    {
    }
    const char *GetName() const override { return kName; }
};

class PlatformPipelineHandlerNvidiaTegra210 final : public PlatformPipelineHandlerNvidiaTegra {
public:
    static constexpr const char *kName = "nvidia-t210";
    static constexpr Chip kChip{33, 64, 32};

    explicit PlatformPipelineHandlerNvidiaTegra210(VideoDeviceOpener opener = StandardVideoDeviceOpener())
        : PlatformPipelineHandlerNvidiaTegra(kChip, std::move(opener))
    {
    }
    const char *GetName() const override { return kName; }
};
