#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/pipeline/platform_pipeline_handler.h"
#include "capture/v4l2/video_device.h"

// Board facts read from system files and capture nodes. Nothing is cached.

// The first line of "/sys/devices/soc0/soc_id"; empty when it cannot be read.
std::string ReadSocId();

// The first line of "/sys/module/tegra_fuse/parameters/tegra_chip_id";
// empty when it cannot be read.
std::string ReadTegraChipId();

// Where the device-tree camera node `driver`@36 sits: 0 when two such nodes
// exist, 1 when the only one is on CSI port 0, 2 when on another port, none
// when there is no node. Throws std::runtime_error when the node's csi_id
// cannot be read.
std::optional<uint32_t> ReadCsiIdFromDeviceTree(const std::string &driver);

// Whether the capture node accepts NV12; its format is left unchanged.
bool ProbeNv12Support(V4L2::IVideoDevice &device);

// One {node, node} pair per video node of the enumeration whose V4L2 driver
// is `driverName`: boards whose camera driver speaks through the capture node.
std::vector<CameraNodePair> PairsOfVideoNodesOfDriver(const V4L2::EnumerateResult &enumeration,
                                                      const std::string &driverName);
