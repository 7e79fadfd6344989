#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "tests/camera_module/camera_module_log_capture.h"
#include "tests/camera_module/fake_wait_clock.h"
#include "tests/error_text.h"
#include "tests/logging/scoped_environment.h"
#include "tests/sim/simulated_isp.h"

namespace camera_module_test {

using testing_support::errorTextOf;

// The simulated ISP with a fake clock shared by the model and the code under
// test, the environment variables of the lane data rate unset, and the camera
// module's log collected.
class SimulatedIspTest : public ::testing::Test {
protected:
    ScopedEnvironment noLaneFrequency_{"ISP_LANE_FREQUENCY", std::nullopt};
    ScopedEnvironment noLaneDatarate_{"ISP_LANE_DATARATE", std::nullopt};
    CameraModuleLogCapture log_;
    FakeWaitClock clock_;
    testing_support::SimulatedIsp bench_{clock_.modelClock()};
    sim::IspModel &model_ = bench_.model();
};

} // namespace camera_module_test
