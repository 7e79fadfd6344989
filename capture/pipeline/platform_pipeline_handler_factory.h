#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "capture/pipeline/platform_pipeline_handler.h"

using PlatformPipelineHandlerCreator = std::function<std::unique_ptr<PlatformPipelineHandler>()>;

// The board handlers in the order discovery tries them.
class PlatformPipelineHandlerFactory {
public:
    class Impl {
    public:
        template <typename Handler>
        void add_handler()
        {
            creators_.push_back([] { return std::make_unique<Handler>(); });
        }
        const std::vector<PlatformPipelineHandlerCreator> &GetCreators() const { return creators_; }

    private:
        std::vector<PlatformPipelineHandlerCreator> creators_;
    };

    // The seven board handlers: Tegra T186, T194, T210, i.MX8MM, i.MX8MQ,
    // i.MX8MP ISI, i.MX8MP VVCam.
    static Impl CreateBoardHandlers();
};
