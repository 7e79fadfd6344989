#pragma once

#include "capture/pipeline/imx8mm/imx8mm.h"
#include "capture/pipeline/imx8mp_isi/imx8mp_isi.h"
#include "capture/pipeline/imx8mp_vvcam/imx8mp_vvcam.h"
#include "capture/pipeline/imx8mq/imx8mq.h"
#include "capture/pipeline/nvidia_tegra/nvidia_tegra.h"
#include "capture/pipeline/simple/simple.h"
#include "sim/board_profiles.h"

namespace testing_support {

// A board and the pipeline handler that recognises it and finds its cameras.
struct BoardHandlerCase {
    sim::BoardKind kind;
    const char *handler;
};

inline const BoardHandlerCase kBoardHandlerCases[] = {
    {sim::BoardKind::Imx8mm, PlatformPipelineHandlerImx8mm::kName},
    {sim::BoardKind::Imx8mq, PlatformPipelineHandlerImx8mq::kName},
    {sim::BoardKind::Imx8mpIsi, PlatformPipelineHandlerImx8mpIsi::kName},
    {sim::BoardKind::Imx8mpVvcam, PlatformPipelineHandlerImx8mpVvcam::kName},
    {sim::BoardKind::Tegra186, PlatformPipelineHandlerNvidiaTegra186::kName},
    {sim::BoardKind::Tegra194, PlatformPipelineHandlerNvidiaTegra194::kName},
    {sim::BoardKind::Tegra210, PlatformPipelineHandlerNvidiaTegra210::kName},
    {sim::BoardKind::Generic, PlatformPipelineHandlerSimple::kName},
};

} // namespace testing_support
