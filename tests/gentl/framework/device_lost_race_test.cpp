#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_modules.h"
#include "port_access.h"

namespace {

// Two threads that raise DeviceLost at the same time while the notification
// is "Once": exactly one of them may deliver the event. The two threads race
// round after round; they start once, since starting threads is slow under
// emulation, and wait by yielding, so that on a busy machine the other thread
// gets the processor.
TEST(DeviceLostRaceTest, OnceNotifiesExactlyOneOfTwoThreads)
{
    auto device = std::make_shared<fakes::FakeDevice>(fakes::MakeDeviceInfo("1"), nullptr, DEVICE_ACCESS_CONTROL);
    device->SetHandle(EnterModuleHandle(device));
    ASSERT_EQ(device->Open(), GC_ERR_SUCCESS);

    constexpr int kRounds = 2000;
    std::atomic<int> released{0}; // the last round released; past kRounds: stop
    std::atomic<int> arrived{0};  // arrivals of all rounds
    std::atomic<int> finished{0}; // threads done, of all rounds
    std::atomic<int> notified{0}; // deliveries of the current round
    auto raise = [&] {
        for (int round = 1; round <= kRounds; ++round) {
            while (released.load() < round)
                std::this_thread::yield();
            if (released.load() > kRounds)
                return;
            arrived.fetch_add(1);
            while (arrived.load() < 2 * round)
                std::this_thread::yield();
            if (device->ConsumeEventNotification(CDefaultDevice::kEventDeviceLost))
                notified.fetch_add(1);
            finished.fetch_add(1);
        }
    };
    std::thread first(raise);
    std::thread second(raise);
    for (int round = 1; round <= kRounds; ++round) {
        port_access::WriteUInt32(*device, 0x9A4, CDefaultDevice::kNotificationOnce);
        notified.store(0);
        released.store(round);
        while (finished.load() < 2 * round)
            std::this_thread::yield();
        if (notified.load() != 1) {
            ADD_FAILURE() << notified.load() << " threads delivered DeviceLost in round " << round;
            break;
        }
    }
    released.store(kRounds + 1);
    first.join();
    second.join();
    device->Close();
}

} // namespace
