#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/board.h"

namespace sim {

enum class BoardKind {
    Imx8mm,
    Imx8mq,
    Imx8mpIsi,
    Imx8mpVvcam,
    Tegra186,
    Tegra194,
    Tegra210,
    Generic, // a board no board handler knows: cameras only in media graphs
};

struct BoardOptions {
    std::vector<CameraSpec> cameras = {CameraSpec{}};
    // Tegra capture nodes deliver NV12 besides UYVY.
    bool tegraNv12 = true;
    double framesPerSecond = 30.0;
    CameraNodeFactory cameraFactory = SimulatedCameraFactory();
};

std::unique_ptr<Board> MakeBoard(BoardKind kind, const BoardOptions &options = {});

// The profile names: "imx8mm", "imx8mq", "imx8mp-isi", "imx8mp-vvcam",
// "nvidia-t186", "nvidia-t194", "nvidia-t210", "generic".
const char *BoardName(BoardKind kind);
std::optional<BoardKind> BoardKindFromName(std::string_view name);
std::vector<BoardKind> AllBoardKinds();

// `count` cameras of the supported model on CSI ports 0, 1, ...
std::vector<CameraSpec> SupportedCameras(unsigned count);

// The board VELTRA_SIM_BOARD names (default "imx8mp-isi") with the number of
// cameras VELTRA_SIM_CAMERAS gives (0 to 4, default 1), its capture nodes
// running at VELTRA_SIM_FRAME_RATE frames a second (sim/frame_rate_setting.h).
// A bad value is reported on standard error and replaced by its default.
std::unique_ptr<Board> MakeBoardFromEnvironment();

} // namespace sim
