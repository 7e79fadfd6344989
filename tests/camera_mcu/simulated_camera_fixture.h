#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <ostream>
#include <string>

#include "platform/os.h"
#include "sim/camera/camera_driver_node.h"
#include "sim/simulated_os.h"
#include "tests/error_text.h"

namespace sim {

inline void PrintTo(CameraAccessMethod method, std::ostream *stream)
{
    *stream << (method == CameraAccessMethod::NativeRequests ? "NativeRequests" : "ExtendedControls");
}

} // namespace sim

namespace mcm::test {

using testing_support::errorTextOf;

// A simulated board with one camera driver node; the camera's configuration
// may be changed before install().
class SimulatedCameraTest : public ::testing::TestWithParam<sim::CameraAccessMethod> {
protected:
    static constexpr const char *Path = "/dev/veltra-camera0";

    SimulatedCameraTest() { config_.driver.accessMethod = GetParam(); }

    sim::CameraDriverNode &install()
    {
        node_ = sim::makeSimulatedCamera(config_);
        os_.addDevice(Path, node_);
        return *node_;
    }

    sim::SimulatedCameraConfig config_;
    sim::SimulatedOs os_;
    platform::ScopedOs scopedOs_{os_};
    std::shared_ptr<sim::CameraDriverNode> node_;
};

inline auto bothAccessMethods()
{
    return ::testing::Values(sim::CameraAccessMethod::NativeRequests, sim::CameraAccessMethod::ExtendedControls);
}

inline std::string paramName(const ::testing::TestParamInfo<sim::CameraAccessMethod> &info)
{
    return ::testing::PrintToString(info.param);
}

} // namespace mcm::test
