// The ISP's stall handshake against the simulated ISP: a change is asked for
// only when the ISP is not in the wanted state, a change still under way is
// waited for, and an ISP that stays busy fails the call before anything is
// written.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_module/isp_stall_control.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;

class IspStallControlTest : public ::testing::Test {
protected:
    CameraModuleLogCapture log_;
    FakeWaitClock clock_;
    testing_support::SimulatedIsp bench_{clock_.modelClock()};
    sim::IspModel &model_ = bench_.model();
    IspStallControl stall_{bench_.isp(), clock_};
};

TEST_F(IspStallControlTest, AsksForAChangeOnlyWhenTheIspIsNotInTheWantedState)
{
    model_.setRegister(0x601A, 0x0040); // STALL_MODE 1, streaming
    const struct {
        bool stall;
        Strings accesses;
        bool stalledAfter;
    } steps[] = {
        {false, {"R 0x601a=0x40", "R 0x601a=0x40"}, false},
        {true, {"R 0x601a=0x40", "R 0x601a=0x40", "R 0x601a=0x40", "R 0x601a=0x40", "W 0x601a=0x140"}, true},
        {true, {"R 0x601a=0x240", "R 0x601a=0x240"}, true},
        {false, {"R 0x601a=0x240", "R 0x601a=0x240", "R 0x601a=0x240", "R 0x601a=0x240", "W 0x601a=0x340"}, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.stall ? "stall" : "stream");
        model_.clearJournal();
        stall_.SetStall(step.stall);
        EXPECT_EQ(story(model_.journal()), step.accesses);
        EXPECT_EQ(model_.isStalled(), step.stalledAfter);
    }
    EXPECT_EQ(log_.count("ToggleStallState"), 2u);
    EXPECT_EQ(clock_.sleeps(), 0u);
}

// The next change waits, 10 ms a poll, for the one asked for before.
TEST_F(IspStallControlTest, WaitsForAChangeStillUnderWay)
{
    model_.setActionDuration(25ms);
    stall_.SetStall(true);
    model_.clearJournal();
    stall_.SetStall(false);
    EXPECT_EQ(story(model_.journal()),
              (Strings{"R 0x601a=0x100", "R 0x601a=0x100", "R 0x601a=0x100", "R 0x601a=0x200", "R 0x601a=0x200",
                       "R 0x601a=0x200", "R 0x601a=0x200", "W 0x601a=0x300"}));
    EXPECT_EQ(clock_.sleeps(), 3u);
    EXPECT_TRUE(log_.texts(Level::Error).empty());
}

// A request written during a change would be lost: an ISP still busy after
// the time limit fails the call, and nothing is written.
TEST_F(IspStallControlTest, AnIspThatStaysBusyFailsTheCallWithoutAToggle)
{
    model_.setBusyStuck(sim::IspModel::BusyBit::StallAction, true);
    for (bool stall : {true, false}) {
        SCOPED_TRACE(stall);
        model_.clearJournal();
        try {
            stall_.SetStall(stall);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "ISP is still processing stall.");
        }
        EXPECT_FALSE(hasWrites(model_.journal()));
        EXPECT_GT(model_.journal().size(), 1000u) << "polled until the time limit";
    }
    EXPECT_FALSE(model_.isStalled());
    EXPECT_EQ(log_.texts(Level::Error), (Strings{"ISP is still processing stall.", "ISP is still processing stall."}));
}

} // namespace
} // namespace camera_module_test
