#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "capture/pipeline_agent_interface.h"

namespace camera_device_testing {

// A pipeline agent that keeps what it was asked and answers from settable
// results: the camera's constraints unchanged and every wanted format
// deliverable unless told otherwise.
class FakePipelineAgent final : public IPipelineAgent {
public:
    std::optional<SizeConstraints> sizeConstraints;
    // PFNC codes that the pipeline cannot deliver.
    std::vector<uint32_t> undeliverableFormats;

    std::vector<SizeConstraints> askedConstraints;
    std::vector<std::vector<uint32_t>> askedFormats;

    SizeConstraints GetSizeConstraints(const SizeConstraints &cameraConstraints) override
    {
        askedConstraints.push_back(cameraConstraints);
        return sizeConstraints.value_or(cameraConstraints);
    }

    void FilterPixelFormats(const std::vector<bool> &available, const std::vector<uint32_t> &pixelFormats,
                            std::vector<bool> &result) override
    {
        askedFormats.push_back(pixelFormats);
        result.assign(pixelFormats.size(), false);
        for (std::size_t i = 0; i < pixelFormats.size(); ++i)
            result[i] = available[i] && !IsUndeliverable(pixelFormats[i]);
    }

private:
    bool IsUndeliverable(uint32_t code) const
    {
        for (uint32_t undeliverable : undeliverableFormats)
            if (undeliverable == code)
                return true;
        return false;
    }
};

} // namespace camera_device_testing
