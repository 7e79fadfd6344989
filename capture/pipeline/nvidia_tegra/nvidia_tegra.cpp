#include "capture/pipeline/nvidia_tegra/nvidia_tegra.h"

#include <string>

#include "logging/device_log.h"
#include "capture/pfnc.h"
#include "capture/pipeline/board_probes.h"
#include "capture/v4l2/error.h"

using GenTLProducer::LogLevel;

namespace {

const char *const kLowLatencyControl = "Low Latency Mode";

GenTLProducer::DeviceLog LogOf(std::string_view capturePath)
{
    return GenTLProducer::DeviceLog(GenTLProducer::CoreLogger, std::string(capturePath));
}

} // namespace

VideoDeviceOpener StandardVideoDeviceOpener()
{
    return [](std::string_view path) -> std::unique_ptr<V4L2::IVideoDevice> {
        return V4L2::OpenVideoDevice(std::string(path), V4L2::StandardBufferTypeSelector);
    };
}

std::vector<CameraNodePair> FindTegraCameraDevices(const V4L2::EnumerateResult &enumeration, int chipId)
{
    if (ReadTegraChipId() != std::to_string(chipId))
        return {};
    return PairsOfVideoNodesOfDriver(enumeration, PlatformPipelineHandlerNvidiaTegra::kCaptureDriver);
}

PlatformPipelineHandlerNvidiaTegra::PlatformPipelineHandlerNvidiaTegra(Chip chip, VideoDeviceOpener opener)
    : chip_(chip), opener_(std::move(opener))
{
}

std::vector<CameraNodePair>
PlatformPipelineHandlerNvidiaTegra::FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration)
{
    return FindTegraCameraDevices(enumeration, chip_.chipId);
}

uint32_t PlatformPipelineHandlerNvidiaTegra::GetWidthAlignment(const std::string &capturePath)
{
    std::unique_ptr<V4L2::IVideoDevice> device = opener_(capturePath);
    return ProbeNv12Support(*device) ? chip_.alignmentWithNv12 : chip_.alignmentWithoutNv12;
}

bool PlatformPipelineHandlerNvidiaTegra::IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath)
{
    if (pfncCode != Pfnc::YCbCr420_8_YY_CbCr_Semiplanar)
        return pfncCode == Pfnc::YUV422_8_UYVY;
    try {
        std::unique_ptr<V4L2::IVideoDevice> device = opener_(capturePath);
        return ProbeNv12Support(*device);
    } catch (const V4L2::Error &) {
        LogOf(capturePath)(LogLevel::Warning, [](std::ostream &log) {
            log << "Could not determine whether NV12 is supported. Assume it is not supported.";
        });
        return false;
    }
}

void PlatformPipelineHandlerNvidiaTegra::PrepareCaptureDevice(std::string_view capturePath)
{
    const GenTLProducer::DeviceLog log = LogOf(capturePath);
    std::unique_ptr<V4L2::IVideoDevice> device;
    try {
        device = opener_(capturePath);
    } catch (const V4L2::Error &error) {
        log.WithNodeInText(LogLevel::Error,
                           [&](std::ostream &out) { out << "Could not open " << capturePath << ": " << error.what(); });
        throw;
    }
    try {
        if (std::optional<uint32_t> control = device->FindControl(kLowLatencyControl))
            device->SetControl(*control, 1);
        else
            log(LogLevel::Warning, [](std::ostream &out) { out << "Low Latency Mode control was not found."; });
    } catch (const V4L2::Error &) {
        log.WithNodeInText(LogLevel::Warning,
                           [&](std::ostream &out) { out << "Could not activate low latency mode on " << capturePath; });
    }
}
