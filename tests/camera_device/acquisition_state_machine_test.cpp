/*
 * Tests the acquisition state machine by sending it start, stop and overheat events. A recording
 * module and the machine's overridden hooks both write into one shared log, so the order of module
 * calls, hooks and state changes can be checked together. The table test builds a fresh log,
 * module and machine for each case, while the fixture's members serve the tests that follow a
 * single scenario. The remaining tests check four things: a start after overheating throws
 * AcquisitionRefused without touching the module; a module that throws leaves the state as it was;
 * AcquisitionStateMachine_d_27 starts idle; and AcquisitionStateMachine_d_27 refuses a null
 * facade.
 */
#include "camera_device/acquisition/acquisition_state_machine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/capture/neutral_camera_module.h"

namespace {

using Log = std::vector<std::string>;

// Records the module's acquisition calls; either call can be made to throw.
class RecordingModule : public testing_support::NeutralCameraModule {
public:
    // The log is held by reference, so it must outlive the module; the fixture declares log_
    // before module_ so it is built first.
    explicit RecordingModule(Log &log) : log_(log) {}

    void AcquisitionStart() override
    {
        // The call is logged before the failure check, so a failing start still appears in the
        // log, as the throwing-module test expects with {"module start"} alone.
        log_.push_back("module start");
        if (failStart)
            throw std::runtime_error("start failed");
    }
    void AcquisitionStop() override
    {
        log_.push_back("module stop");
        if (failStop)
            throw std::runtime_error("stop failed");
    }

    // Tests set these public switches to make later starts or stops throw; they stay set until
    // reset.
    bool failStart = false;
    bool failStop = false;

private:
    Log &log_;
};

// Records the hooks into the same log as the module.
class RecordingMachine : public AcquisitionStateMachine {
public:
    RecordingMachine(ICameraModule &module, Log &log) : AcquisitionStateMachine(module), log_(log) {}

    // Logs the state as its number; the table pairs "state 1" with kAcquisitionActive, "state 0"
    // with idle and "state 2" with kAcquisitionOverheated.
    void OnStateValueChanged(const uint32_t *stateId) override { log_.push_back("state " + std::to_string(*stateId)); }
    void OnStarted() override { log_.push_back("started"); }
    void OnOverheated() override { log_.push_back("overheated"); }

private:
    Log &log_;
};

// The members are declared log, module, machine, so each is built after what it refers to.
class AcquisitionStateMachineTest : public testing::Test {
protected:
    // Sends one event by name: "start", "stop" or "overheat".
    static void Send(IAcquisitionStateMachine &machine, const std::string &event)
    {
        // Any name other than "start" or "stop" falls through to Overheat, so a misspelt event is
        // sent as an overheat.
        if (event == "start")
            machine.Start();
        else if (event == "stop")
            machine.Stop();
        else
            machine.Overheat();
    }
    void Send(const std::string &event) { Send(machine_, event); }

    Log log_;
    RecordingModule module_{log_};
    RecordingMachine machine_{module_, log_};
};

TEST_F(AcquisitionStateMachineTest, EventsCallTheModuleAndHooksInOrder)
{
    struct Case {
        const char *name;
        std::vector<std::string> events;
        Log calls;
        uint32_t state;
    };
    // In every expected log, "started" follows the module call and precedes the state entry.
    // Repeated starts, and stop or overheat while idle, add nothing. Overheating while active
    // stops the module before "overheated" and "state 2".
    const Case cases[] = {
        {"fresh", {}, {}, kAcquisitionIdle},
        {"start", {"start"}, {"module start", "started", "state 1"}, kAcquisitionActive},
        {"start twice", {"start", "start"}, {"module start", "started", "state 1"}, kAcquisitionActive},
        {"stop while idle", {"stop"}, {}, kAcquisitionIdle},
        {"overheat while idle", {"overheat"}, {}, kAcquisitionIdle},
        {"start, stop, start",
         {"start", "stop", "start"},
         {"module start", "started", "state 1", "module stop", "state 0", "module start", "started", "state 1"},
         kAcquisitionActive},
        {"overheat while active stops the module",
         {"start", "overheat"},
         {"module start", "started", "state 1", "module stop", "overheated", "state 2"},
         kAcquisitionOverheated},
        {"overheated ignores stop and overheat",
         {"start", "overheat", "stop", "overheat"},
         {"module start", "started", "state 1", "module stop", "overheated", "state 2"},
         kAcquisitionOverheated},
    };
    // Each case gets its own log, module and machine, so no state carries over from one case to
    // the next.
    for (const auto &c : cases) {
        Log log;
        RecordingModule module(log);
        RecordingMachine machine(module, log);
        for (const auto &event : c.events)
            Send(machine, event);
        EXPECT_EQ(log, c.calls) << c.name;
        EXPECT_EQ(machine.GetState(), c.state) << c.name;
    }
}

TEST_F(AcquisitionStateMachineTest, StartAfterOverheatIsRefusedWithoutEffect)
{
    Send("start");
    Send("overheat");
    // Drops the setup calls, so the empty check sees only what the refused start did.
    log_.clear();
    EXPECT_THROW(Send("start"), AcquisitionRefused);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(machine_.GetState(), kAcquisitionOverheated);
}

TEST_F(AcquisitionStateMachineTest, AThrowingModuleLeavesTheStateAsItWas)
{
    module_.failStart = true;
    EXPECT_THROW(Send("start"), std::runtime_error);
    EXPECT_EQ(machine_.GetState(), kAcquisitionIdle);
    EXPECT_EQ(log_, Log{"module start"});

    module_.failStart = false;
    Send("start");
    module_.failStop = true;
    log_.clear();
    // Both stop and overheat reach the module's stop, which throws; neither runs a hook nor
    // changes the state, giving two "module stop" entries and an active machine.
    EXPECT_THROW(Send("stop"), std::runtime_error);
    EXPECT_THROW(Send("overheat"), std::runtime_error);
    EXPECT_EQ(machine_.GetState(), kAcquisitionActive);
    EXPECT_EQ(log_, (Log{"module stop", "module stop"}));
}

TEST(AcquisitionStateMachineD27, StartsIdleAndFollowsTheEvents)
{
    Log log;
    RecordingModule module(log);
    // The plain machine has no logging hooks, so only module calls reach the log.
    AcquisitionStateMachine_d_27 machine(module);
    EXPECT_EQ(machine.GetState(), kAcquisitionIdle);
    // Overheat while idle has no effect: the final log holds no stop before the start.
    machine.Overheat();
    machine.Start();
    EXPECT_EQ(machine.GetState(), kAcquisitionActive);
    machine.Stop();
    EXPECT_EQ(machine.GetState(), kAcquisitionIdle);
    EXPECT_EQ(log, (Log{"module start", "module stop"}));
}

TEST(AcquisitionStateMachineD27, NeedsAFacade)
{
    try {
        // The cast picks the RuntimeMCM pointer constructor for the null argument.
        AcquisitionStateMachine_d_27 machine(static_cast<RuntimeMCM *>(nullptr));
        ADD_FAILURE() << "made without a facade";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "runtimeMCM is nullptr");
    }
}

} // namespace
