/*
 * Takes the board snapshot that discovery works from, and probes or resolves single nodes, all
 * through the platform OS layer. Media devices are parsed as soon as they are found, video nodes
 * are only listed, and driver names are read by opening each node in turn.
 */
#include "capture/v4l2/device_enumeration.h"

#include <sstream>
#include <stdexcept>

#include "capture/v4l2/video_device.h"
#include "platform/os.h"

namespace V4L2 {
namespace {

// uevent files are a few lines; anything longer is not one.
constexpr std::size_t kMaxUeventSize = 64 * 1024;

// An open or query failure that throws runtime_error becomes the empty name, so one bad node does
// not stop the probe of the others.
std::string probeDriverName(const std::string &path)
{
    try {
        return OpenVideoDevice(path, StandardBufferTypeSelector)->GetDriverName();
    } catch (const std::runtime_error &) {
        return {};
    }
}

} // namespace

EnumerateResult EnumerateDevices()
{
    EnumerateResult result;
    for (const std::string &path : GlobPaths("/dev/media*")) {
        try {
            // Constructing the MediaDevice opens the node and reads its whole topology, so a
            // failure at any of those steps drops the device here.
            result.mediaDevices.emplace_back(path);
        } catch (const std::runtime_error &) {
            // Not a readable media device: not part of the snapshot.
        }
    }
    // Video nodes are kept only as paths; whether each one opens is settled later, when
    // ProbeVideoDriverNames tries it.
    result.videoNodes = GlobPaths("/dev/video*");
    return result;
}

std::vector<std::string> ProbeVideoDriverNames(const std::vector<std::string> &paths, const std::string &driverName)
{
    std::vector<std::string> kept;
    for (const std::string &path : paths)
        if (probeDriverName(path) == driverName)
            kept.push_back(path);
    return kept;
}

std::string ResolveCharDeviceNode(unsigned major, unsigned minor)
{
    // Example: major 81 and minor 3 give the key "81:3" and the file /sys/dev/char/81:3/uevent.
    std::string key = std::to_string(major) + ":" + std::to_string(minor);
    std::string name;
    if (auto contents = platform::os().readFile("/sys/dev/char/" + key + "/uevent", kMaxUeventSize)) {
        std::istringstream lines(*contents);
        const std::string prefix = "DEVNAME=";
        for (std::string line; std::getline(lines, line);) {
            // Only the first DEVNAME line counts; a missing or unreadable file, or one with no
            // such line, leaves the name empty and leads to the throw below.
            if (line.compare(0, prefix.size(), prefix) == 0) {
                name = line.substr(prefix.size());
                break;
            }
        }
    }
    if (name.empty())
        throw std::runtime_error("Could not resolve major:minor (" + key + ") to device node");
    return "/dev/" + name;
}

std::vector<std::string> GlobPaths(const std::string &pattern)
{
    return platform::os().glob(pattern);
}

} // namespace V4L2
