#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_modules.h"
#include "port_access.h"

namespace {

// Two threads that raise DeviceLost at the same time while the notification
// is "Once": exactly one of them may deliver the event.
TEST(DeviceLostRaceTest, OnceNotifiesExactlyOneOfTwoThreads)
{
    auto device = std::make_shared<fakes::FakeDevice>(fakes::MakeDeviceInfo("1"), nullptr, DEVICE_ACCESS_CONTROL);
    device->SetHandle(EnterModuleHandle(device));
    ASSERT_EQ(device->Open(), GC_ERR_SUCCESS);

    constexpr int kRounds = 2000;
    for (int round = 0; round < kRounds; ++round) {
        port_access::WriteUInt32(*device, 0x9A4, CDefaultDevice::kNotificationOnce);
        std::atomic<int> ready{0};
        std::atomic<int> notified{0};
        auto raise = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            if (device->ConsumeEventNotification(CDefaultDevice::kEventDeviceLost))
                notified.fetch_add(1);
        };
        std::thread first(raise);
        std::thread second(raise);
        first.join();
        second.join();
        ASSERT_EQ(notified.load(), 1) << "round " << round;
    }
    device->Close();
}

} // namespace
