#pragma once

#include <cstdint>
#include <vector>

#include "capture/size_constraints.h"

// The capture pipeline's size limits and pixel-format support, as the
// register map needs them.
class IPipelineAgent {
public:
    virtual ~IPipelineAgent() = default;

    // The camera's constraints merged with the pipeline's.
    virtual SizeConstraints GetSizeConstraints(const SizeConstraints &cameraConstraints) = 0;
    // result[i]: available[i] and the pipeline can deliver pixelFormats[i]
    // (PFNC codes). All three lists have the same length.
    virtual void FilterPixelFormats(const std::vector<bool> &available, const std::vector<uint32_t> &pixelFormats,
                                    std::vector<bool> &result) = 0;
};
