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
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    // Switches the capture node to low-latency mode where it offers one.
    void PrepareCaptureDevice(std::string_view capturePath) override;
    uint32_t GetWidthAlignment(const std::string &capturePath) override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;

protected:
    struct Chip {
        int chipId;
        uint32_t alignmentWithNv12;
        uint32_t alignmentWithoutNv12;
    };

    PlatformPipelineHandlerNvidiaTegra(Chip chip, VideoDeviceOpener opener);

private:
    Chip chip_;
    VideoDeviceOpener opener_;
};

// The standard opener: the node as a capture device with the standard
// buffer-type selector.
VideoDeviceOpener StandardVideoDeviceOpener();

// The Tegra search shared by the three handlers: the "tegra-video" capture
// nodes, when the fuse chip id is `chipId`.
std::vector<CameraNodePair> FindTegraCameraDevices(const V4L2::EnumerateResult &enumeration, int chipId);

class PlatformPipelineHandlerNvidiaTegra186 final : public PlatformPipelineHandlerNvidiaTegra {
public:
    explicit PlatformPipelineHandlerNvidiaTegra186(VideoDeviceOpener opener = StandardVideoDeviceOpener())
        : PlatformPipelineHandlerNvidiaTegra({24, 256, 128}, std::move(opener))
    {
    }
    const char *GetName() const override { return "nvidia-t186"; }
};

class PlatformPipelineHandlerNvidiaTegra194 final : public PlatformPipelineHandlerNvidiaTegra {
public:
    explicit PlatformPipelineHandlerNvidiaTegra194(VideoDeviceOpener opener = StandardVideoDeviceOpener())
        : PlatformPipelineHandlerNvidiaTegra({25, 64, 32}, std::move(opener))
    {
    }
    const char *GetName() const override { return "nvidia-t194"; }
};

class PlatformPipelineHandlerNvidiaTegra210 final : public PlatformPipelineHandlerNvidiaTegra {
public:
    explicit PlatformPipelineHandlerNvidiaTegra210(VideoDeviceOpener opener = StandardVideoDeviceOpener())
        : PlatformPipelineHandlerNvidiaTegra({33, 64, 32}, std::move(opener))
    {
    }
    const char *GetName() const override { return "nvidia-t210"; }
};
