#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/camera/isp_model.h"
#include "tests/sim/simulated_isp.h"

namespace {

using namespace std::chrono_literals;
using sim::IspModel;
using testing_support::ManualTime;
using testing_support::SimulatedIsp;

constexpr uint32_t SoftwareTriggerBit = 0x400; // GPIO 10

// The ISP model's trigger unit, driven over the bus as the camera module
// drives it: the software-trigger GPIO number 10, the GPIO block in the
// advanced window, then TRIGGER_CTRL's fields one by one.
class IspTriggerTest : public ::testing::Test {
protected:
    IspTriggerTest()
    {
        isp_.set_REG_AD08(10);
        isp_.set_ADVANCED_BASE(0x002A0000);
    }

    void enableTrigger(int mode, bool fallingEdges = false, int inputGpio = 8)
    {
        isp_.set_TRIGGER_CTRL_bit10(fallingEdges);
        isp_.set_Trigger_ctrl_MODE(mode);
        isp_.set_Trigger_ctrl_GPIO_SEL(inputGpio);
    }
    void setGpioOutput(uint32_t bit, bool high)
    {
        uint32_t outputs = 0;
        bench_.bus().read32(0xE000, &outputs);
        bench_.bus().write32(0xE000, high ? outputs | bit : outputs & ~bit);
    }
    void softwareTrigger()
    {
        setGpioOutput(SoftwareTriggerBit, true);
        setGpioOutput(SoftwareTriggerBit, false);
    }
    void stall()
    {
        isp_.set_SYS_START_bit8(true);
        ASSERT_TRUE(model_.isStalled());
    }
    void resume()
    {
        isp_.set_SYS_START_bit8(true);
        ASSERT_FALSE(model_.isStalled());
    }
    // How many of `asks` frames in a row the ISP sends.
    unsigned framesOf(unsigned asks)
    {
        unsigned frames = 0;
        for (unsigned i = 0; i < asks; ++i)
            frames += model_.releaseFrame() ? 1 : 0;
        return frames;
    }

    ManualTime time_;
    SimulatedIsp bench_{time_.clock()};
    IspModel &model_ = bench_.model();
    IspSensor &isp_ = bench_.isp();
};

TEST_F(IspTriggerTest, WithTheTriggerOffFramesFlowWhileTheIspIsNotStalled)
{
    EXPECT_EQ(framesOf(3), 3u);
    stall();
    EXPECT_EQ(framesOf(3), 0u);
    resume();
    EXPECT_EQ(framesOf(3), 3u);
}

TEST_F(IspTriggerTest, TheGpioInputReleasesOneFramePerSoftwareGpioEdgeOfThePolarity)
{
    struct Case {
        bool fallingEdges;
        std::vector<unsigned> framesAfterLevel; // after the levels high, high, low, high
    };
    for (const Case &c : {Case{false, {1, 0, 0, 1}}, Case{true, {0, 0, 1, 0}}}) {
        SCOPED_TRACE(c.fallingEdges);
        setGpioOutput(SoftwareTriggerBit, false);
        enableTrigger(3, c.fallingEdges);
        EXPECT_EQ(framesOf(2), 0u) << "no frame without a trigger";
        const std::vector<bool> levels = {true, true, false, true};
        for (std::size_t i = 0; i < levels.size(); ++i) {
            setGpioOutput(SoftwareTriggerBit, levels[i]);
            EXPECT_EQ(framesOf(3), c.framesAfterLevel[i]) << "level " << i;
        }
        isp_.set_Trigger_ctrl_MODE(0);
    }
}

TEST_F(IspTriggerTest, EveryTriggerWaitsForAFrameOfItsOwn)
{
    enableTrigger(3);
    softwareTrigger();
    softwareTrigger();
    model_.setTriggerLine(true);
    EXPECT_EQ(framesOf(5), 3u);
}

TEST_F(IspTriggerTest, EachModeListensToItsInputs)
{
    struct Case {
        const char *what;
        int mode;
        int inputGpio;
        uint32_t softwareGpio;
        std::function<void()> pulse;
        unsigned frames;
    };
    const auto line = [this] {
        model_.setTriggerLine(true);
        model_.setTriggerLine(false);
    };
    const auto gpio10 = [this] { softwareTrigger(); };
    const auto gpio3 = [this] {
        setGpioOutput(1u << 3, true);
        setGpioOutput(1u << 3, false);
    };
    const std::vector<Case> cases = {
        {"GPIO input, the line", 3, 8, 10, line, 1},
        {"GPIO input, the software GPIO", 3, 8, 10, gpio10, 1},
        {"GPIO input selecting another GPIO than the line's", 3, 7, 10, line, 0},
        {"GPIO input selecting another GPIO, the software GPIO", 3, 7, 10, gpio10, 1},
        {"software GPIO 3", 3, 8, 3, gpio3, 1},
        {"GPIO 10 while the software GPIO is 3", 3, 8, 3, gpio10, 0},
        {"periodic signal input, the line", 2, 8, 10, line, 1},
        {"periodic signal input, the software GPIO", 2, 8, 10, gpio10, 0},
        {"mode 1", 1, 8, 10, line, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        isp_.set_Trigger_ctrl_MODE(0);
        isp_.set_REG_AD08(c.softwareGpio);
        enableTrigger(c.mode, false, c.inputGpio);
        c.pulse();
        EXPECT_EQ(framesOf(3), c.frames);
    }
}

TEST_F(IspTriggerTest, ATriggerActsTheDelayOfReg1188AfterItsEdge)
{
    struct Case {
        double reg1188; // minus the delay in microseconds
        std::chrono::nanoseconds delay;
    };
    for (const Case &c : {Case{-10.0, 10us}, Case{-12.5, 12500ns}, Case{0.0, 0ns}, Case{5.0, 0ns}}) {
        SCOPED_TRACE(c.reg1188);
        isp_.set_REG_1188(c.reg1188);
        enableTrigger(3);
        softwareTrigger();
        if (c.delay > 0ns) {
            time_.advance(c.delay - 1ns);
            EXPECT_FALSE(model_.releaseFrame());
            time_.advance(1ns);
        }
        EXPECT_TRUE(model_.releaseFrame());
        EXPECT_FALSE(model_.releaseFrame());
        isp_.set_Trigger_ctrl_MODE(0);
    }
}

TEST_F(IspTriggerTest, OnlyEdgesWhileTheUnitListensAndTheIspRunsCount)
{
    softwareTrigger();
    enableTrigger(3);
    EXPECT_EQ(framesOf(2), 0u) << "an edge while the trigger was off";

    softwareTrigger();
    isp_.set_Trigger_ctrl_MODE(0);
    EXPECT_EQ(framesOf(2), 2u) << "free running";
    isp_.set_Trigger_ctrl_MODE(3);
    EXPECT_EQ(framesOf(2), 0u) << "switching the trigger off dropped the waiting trigger";

    isp_.set_Trigger_ctrl_GPIO_SEL(8);
    EXPECT_EQ(framesOf(1), 0u);
    softwareTrigger();
    isp_.set_TRIGGER_CTRL_bit10(false);
    EXPECT_EQ(framesOf(2), 1u) << "fields other than MODE keep the waiting triggers";

    softwareTrigger();
    stall();
    resume();
    EXPECT_EQ(framesOf(2), 0u) << "a stall dropped the waiting trigger";

    stall();
    softwareTrigger();
    resume();
    EXPECT_EQ(framesOf(2), 0u) << "an edge while stalled";
    softwareTrigger();
    EXPECT_EQ(framesOf(2), 1u);
}

TEST_F(IspTriggerTest, APeriodicSignalOnTheLineReleasesFramesAtItsRate)
{
    struct Case {
        const char *what;
        int mode;
        bool fallingEdges;
        double reg1188;
        std::chrono::nanoseconds period;
        std::chrono::nanoseconds step; // how often a frame is asked for
        unsigned frames;               // in the first 100 ms
        std::chrono::nanoseconds firstFrame;
    };
    const std::vector<Case> cases = {
        {"rising edges", 2, false, 0.0, 10ms, 100us, 10, 5ms},
        {"falling edges", 2, true, 0.0, 10ms, 100us, 10, 10ms},
        {"delayed by 1.5 ms", 2, false, -1500.0, 10ms, 100us, 10, 6500us},
        {"a slower signal", 2, false, 0.0, 25ms, 100us, 4, 12500us},
        {"asked less often than the signal runs", 2, false, 0.0, 1ms, 20ms, 5, 20ms},
        {"the GPIO input", 3, false, 0.0, 10ms, 100us, 10, 5ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        isp_.set_Trigger_ctrl_MODE(0);
        isp_.set_REG_1188(c.reg1188);
        enableTrigger(c.mode, c.fallingEdges);
        model_.setPeriodicSignal(c.period);
        const auto start = time_.now();
        unsigned frames = 0;
        std::chrono::nanoseconds firstFrame{-1};
        for (auto elapsed = 0ns; elapsed <= 100ms - c.step; elapsed += c.step) {
            time_.advance(c.step);
            if (!model_.releaseFrame())
                continue;
            if (frames++ == 0)
                firstFrame = time_.now() - start;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(firstFrame, c.firstFrame);
        model_.setPeriodicSignal(0ns);
        model_.setTriggerLine(false);
    }
}

TEST_F(IspTriggerTest, APeriodicSignalStopsWhenStoppedOrWhenTheLineIsDriven)
{
    enableTrigger(2);
    model_.setPeriodicSignal(10ms);
    time_.advance(5ms);
    EXPECT_EQ(framesOf(2), 1u);
    model_.setPeriodicSignal(0ns);
    time_.advance(100ms);
    EXPECT_EQ(framesOf(2), 0u) << "stopped";

    model_.setTriggerLine(false); // the wave had stopped high
    model_.setPeriodicSignal(10ms);
    time_.advance(15ms);
    EXPECT_EQ(framesOf(2), 1u);
    model_.setTriggerLine(false);
    time_.advance(100ms);
    EXPECT_EQ(framesOf(2), 0u) << "a level set by hand stops the wave";
    model_.setTriggerLine(true);
    EXPECT_EQ(framesOf(2), 1u);
}

} // namespace
