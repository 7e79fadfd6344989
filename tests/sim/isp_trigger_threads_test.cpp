#include <fcntl.h>
#include <linux/videodev2.h>

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "sim/board_profiles.h"
#include "sim/camera/isp_model.h"
#include "tests/sim/streaming_queue.h"

namespace {

using namespace std::chrono_literals;

// Waits, within a generous bound, until the node has delivered `count`
// frames.
bool waitForDeliveredFrames(const sim::VideoNode &node, uint32_t count)
{
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (node.deliveredFrames() < count) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The frame source's thread asks the ISP model for each frame while the
// test's thread switches the trigger unit and drives the trigger line.
TEST(IspTriggerThreads, TriggersFromAnotherThreadReleaseFramesToTheRunningFrameSource)
{
    sim::BoardOptions options;
    options.framesPerSecond = 500;
    auto board = sim::MakeBoard(sim::BoardKind::Imx8mm, options);
    const sim::PlacedCamera &camera = board->cameras().at(0);
    auto isp = sim::ispOf(camera);
    ASSERT_NE(isp, nullptr);
    const uint8_t gpioTriggerInput[2] = {0x00, 0x83}; // TRIGGER_CTRL: MODE 3, GPIO_SEL 8
    ASSERT_TRUE(isp->write(0x1186, gpioTriggerInput, sizeof(gpioTriggerInput)));

    sim::SimulatedOs &os = board->os();
    const int fd = os.open(camera.capturePath, O_RDWR | O_NONBLOCK);
    ASSERT_NO_FATAL_FAILURE(testing_support::StreamWithQueuedBuffers(os, fd, 4));

    for (uint32_t trigger = 1; trigger <= 3; ++trigger) {
        isp->setTriggerLine(true);
        isp->setTriggerLine(false);
        EXPECT_TRUE(waitForDeliveredFrames(*camera.capture, trigger)) << "trigger " << trigger;
    }
    EXPECT_EQ(camera.capture->deliveredFrames(), 3u) << "one frame per trigger, none in between";
    os.close(fd);
}

} // namespace
