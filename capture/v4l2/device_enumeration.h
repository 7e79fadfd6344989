#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/v4l2/media_device.h"

namespace V4L2 {

// A snapshot of the board's media devices and video nodes.
struct EnumerateResult {
    std::vector<MediaDevice> mediaDevices; // in the order of their paths
    std::vector<std::string> videoNodes;   // in glob order
};

using Enumerator = std::function<EnumerateResult()>;

// Reads every /dev/media* node that can be read and lists every /dev/video*
// node. Unreadable media nodes are skipped.
EnumerateResult EnumerateDevices();

// The paths, in the given order, whose node is a streaming video capture
// node reporting exactly `driverName`. Nodes that cannot be opened or are
// not capture nodes count as having the empty driver name.
std::vector<std::string> ProbeVideoDriverNames(const std::vector<std::string> &paths, const std::string &driverName);

// The /dev path of a character device. Throws std::runtime_error when its
// uevent file names none.
std::string ResolveCharDeviceNode(unsigned major, unsigned minor);

// The paths matching a shell pattern, sorted; throws std::bad_alloc when the
// system runs out of memory.
std::vector<std::string> GlobPaths(const std::string &pattern);

} // namespace V4L2
