#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/v4l2/device_enumeration.h"

// What the stream grabber and the camera module must respect on a pipeline.
// One 16-bit value: forceSinglePlanar is the low byte, convertYuv420 the high.
struct PlatformPipelineQuirks {
    uint8_t forceSinglePlanar = 0; // drive the capture node with single-planar buffers
    uint8_t convertYuv420 = 0;     // the camera module converts the ISP's YUV 4:2:0 output

    static constexpr PlatformPipelineQuirks FromValue(uint16_t value)
    {
        return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    }
    constexpr uint16_t GetValue() const { return static_cast<uint16_t>(forceSinglePlanar | (convertYuv420 << 8)); }
};

// A pair of device nodes of one camera: {capture device path, camera device path}.
using CameraNodePair = std::pair<std::string, std::string>;

// How one board family wires a MIPI CSI-2 camera to its capture hardware.
class PlatformPipelineHandler {
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFF;

    virtual ~PlatformPipelineHandler() = default;

    virtual const char *GetName() const = 0;
    // The capture and camera nodes of the cameras attached to this board;
    // empty when the board is not this handler's.
    virtual std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) = 0;
    virtual void PrepareCaptureDevice(std::string_view capturePath);
    virtual uint32_t GetWidthAlignment(const std::string &capturePath);
    virtual uint32_t GetMaxWidth();
    virtual uint32_t GetMaxHeight();
    virtual bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) = 0;
    virtual PlatformPipelineQuirks GetQuirks() const;
};
