#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "camera_mcu/mcm_device.h"
#include "sim/camera/register_file_device.h"
#include "tests/camera_mcu/mcm_stack.h"
#include "tests/camera_mcu/simulated_camera_fixture.h"

namespace mcm {
namespace {

// A plain register device in the ISP's place takes any register width.
class McmThreadsTest : public test::SimulatedCameraTest {
protected:
    McmThreadsTest()
    {
        config_.microcontroller = sim::defaultMicrocontrollerConfig(std::make_shared<sim::RegisterFileDevice>());
    }
};

// Threads share one camera: the bridge serialises whole transfers, so each
// 32-bit ISP read stays two adjacent 2-byte driver reads.
TEST_P(McmThreadsTest, BridgeSerialisesTransfersOfAllThreads)
{
    install();
    McmDevice device(test::openBridge(Path));
    auto isp = device.createBusDevice(0x3C);
    auto abrm = device.createAbrmDevice();
    node_->clearTransfers();

    constexpr int Threads = 4;
    constexpr int Iterations = 200;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            const uint16_t address = static_cast<uint16_t>(0x6000 + 8 * t);
            for (int i = 0; i < Iterations; ++i) {
                const uint32_t written = (static_cast<uint32_t>(t) << 24) | static_cast<uint32_t>(i);
                uint32_t read = 0;
                isp->write32(address, written);
                isp->read32(address, &read);
                if (read != written)
                    ++mismatches;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < Iterations; ++i)
            if (abrm->getModelName() != "kwM3800-25xne")
                ++mismatches;
    });
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(mismatches.load(), 0);
    auto transfers = node_->transfers();
    std::size_t ispReads = 0;
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        const auto &transfer = transfers[i];
        const bool firstHalf = transfer.direction == sim::DriverTransfer::Read && transfer.address >= 0x6000 &&
                               transfer.address < 0x6100 && transfer.address % 4 == 0;
        if (!firstHalf)
            continue;
        ++ispReads;
        ASSERT_LT(i + 1, transfers.size());
        EXPECT_EQ(test::describe(transfers[i + 1]),
                  test::describe({sim::DriverTransfer::Read, static_cast<uint16_t>(transfer.address + 2), 2, true}));
    }
    EXPECT_EQ(ispReads, static_cast<std::size_t>(Threads * Iterations));
}

INSTANTIATE_TEST_SUITE_P(AccessMethods, McmThreadsTest, test::bothAccessMethods(), test::paramName);

} // namespace
} // namespace mcm
