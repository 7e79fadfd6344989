#include "sim/board_profiles.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "sim/frame_rate_setting.h"
#include "sim/profiles/profile_parts.h"

namespace sim {
namespace {

constexpr std::array<std::pair<BoardKind, const char *>, 8> kBoardNames = {{
    {BoardKind::Imx8mm, "imx8mm"},
    {BoardKind::Imx8mq, "imx8mq"},
    {BoardKind::Imx8mpIsi, "imx8mp-isi"},
    {BoardKind::Imx8mpVvcam, "imx8mp-vvcam"},
    {BoardKind::Tegra186, "nvidia-t186"},
    {BoardKind::Tegra194, "nvidia-t194"},
    {BoardKind::Tegra210, "nvidia-t210"},
    {BoardKind::Generic, "generic"},
}};

constexpr BoardKind kDefaultBoard = BoardKind::Imx8mpIsi;
constexpr unsigned kDefaultCameraCount = 1;
constexpr unsigned kMaxCameraCount = 4;

BoardKind boardFromEnvironment()
{
    const char *name = std::getenv("VELTRA_SIM_BOARD");
    if (name == nullptr || *name == '\0')
        return kDefaultBoard;
    if (std::optional<BoardKind> kind = BoardKindFromName(name))
        return *kind;
    std::fprintf(stderr, "simulated board: unknown VELTRA_SIM_BOARD '%s', using '%s'\n", name,
                 BoardName(kDefaultBoard));
    return kDefaultBoard;
}

unsigned cameraCountFromEnvironment()
{
    const char *text = std::getenv("VELTRA_SIM_CAMERAS");
    if (text == nullptr || *text == '\0')
        return kDefaultCameraCount;
    char *end = nullptr;
    unsigned long count = std::strtoul(text, &end, 10);
    if (*end != '\0' || text[0] == '-' || count > kMaxCameraCount) {
        std::fprintf(stderr, "simulated board: VELTRA_SIM_CAMERAS must be 0 to %u, using %u\n", kMaxCameraCount,
                     kDefaultCameraCount);
        return kDefaultCameraCount;
    }
    return static_cast<unsigned>(count);
}

} // namespace

std::unique_ptr<Board> MakeBoardFromEnvironment()
{
    BoardOptions options;
    options.cameras = SupportedCameras(cameraCountFromEnvironment());
    options.framesPerSecond = FrameRateFromEnvironment();
    return MakeBoard(boardFromEnvironment(), options);
}

std::unique_ptr<Board> MakeBoard(BoardKind kind, const BoardOptions &options)
{
    auto board = std::make_unique<Board>(BoardName(kind));
    switch (kind) {
    case BoardKind::Imx8mm:
        profile::buildImx8mCsi(*board, options, "i.MX8MM", profile::Yuv420Storage::LineInterleaved);
        break;
    case BoardKind::Imx8mq:
        profile::buildImx8mCsi(*board, options, "i.MX8MQ", profile::Yuv420Storage::Nv12);
        break;
    case BoardKind::Imx8mpIsi:
        profile::buildImx8mpIsi(*board, options);
        break;
    case BoardKind::Imx8mpVvcam:
        profile::buildImx8mpVvcam(*board, options);
        break;
    case BoardKind::Tegra186:
        profile::buildTegra(*board, options, 24);
        break;
    case BoardKind::Tegra194:
        profile::buildTegra(*board, options, 25);
        break;
    case BoardKind::Tegra210:
        profile::buildTegra(*board, options, 33);
        break;
    case BoardKind::Generic:
        profile::buildGeneric(*board, options);
        break;
    }
    return board;
}

const char *BoardName(BoardKind kind)
{
    for (const auto &[candidate, name] : kBoardNames)
        if (candidate == kind)
            return name;
    return "unknown";
}

std::optional<BoardKind> BoardKindFromName(std::string_view name)
{
    for (const auto &[kind, candidate] : kBoardNames)
        if (name == candidate)
            return kind;
    return std::nullopt;
}

std::vector<BoardKind> AllBoardKinds()
{
    std::vector<BoardKind> kinds;
    for (const auto &[kind, name] : kBoardNames)
        kinds.push_back(kind);
    return kinds;
}

std::vector<CameraSpec> SupportedCameras(unsigned count)
{
    std::vector<CameraSpec> cameras(count);
    for (unsigned i = 0; i < count; ++i) {
        cameras[i].serialNumber = "SIM000000" + std::to_string(i + 1);
        cameras[i].csiPort = i;
    }
    return cameras;
}

} // namespace sim
