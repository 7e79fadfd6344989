#include "capture/pipeline/board_probes.h"

#include <cstring>
#include <stdexcept>

#include "capture/v4l2/device_enumeration.h"
#include "capture/v4l2/image_format.h"
#include "platform/os.h"

namespace {

// System identification files hold one short line.
constexpr std::size_t kMaxIdFileSize = 4096;

std::string firstLineOf(const std::string &path)
{
    std::optional<std::string> contents = platform::os().readFile(path, kMaxIdFileSize);
    if (!contents)
        return {};
    return contents->substr(0, contents->find('\n'));
}

} // namespace

std::string ReadSocId()
{
    return firstLineOf("/sys/devices/soc0/soc_id");
}

std::string ReadTegraChipId()
{
    return firstLineOf("/sys/module/tegra_fuse/parameters/tegra_chip_id");
}

std::optional<uint32_t> ReadCsiIdFromDeviceTree(const std::string &driver)
{
    std::vector<std::string> paths = V4L2::GlobPaths("/proc/device-tree/soc@0/*/*/" + driver + "@36/csi_id");
    if (paths.size() == 2)
        return 0;
    if (paths.size() != 1)
        return std::nullopt;

    std::optional<std::string> cell = platform::os().readFile(paths.front(), 4);
    if (!cell)
        throw std::runtime_error("Failed to detect camera connection from devicetree");
    // A device-tree cell is big-endian; missing bytes of a short file read as 0.
    unsigned char bytes[4] = {};
    std::memcpy(bytes, cell->data(), cell->size());
    uint32_t csiId =
        (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    return csiId == 0 ? 1 : 2;
}

bool ProbeNv12Support(V4L2::IVideoDevice &device)
{
    v4l2_format format = device.GetFormat();
    V4L2::ImageFormat image = V4L2::ImageFormatOf(format);
    image.pixelFormat = V4L2_PIX_FMT_NV12;
    V4L2::SetImageFormat(format, image);
    device.TryFormat(format);
    return V4L2::ImageFormatOf(format).pixelFormat == V4L2_PIX_FMT_NV12;
}

std::vector<CameraNodePair> PairsOfVideoNodesOfDriver(const V4L2::EnumerateResult &enumeration,
                                                      const std::string &driverName)
{
    std::vector<CameraNodePair> pairs;
    for (const std::string &path : V4L2::ProbeVideoDriverNames(enumeration.videoNodes, driverName))
        pairs.emplace_back(path, path);
    return pairs;
}
