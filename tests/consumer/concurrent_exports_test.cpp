// Exports called from several consumer threads at once: port accesses run
// while other threads open and close modules, and handles that another
// thread closes (or a GCCloseLib that empties the handle table) only ever
// turn into refusals.

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/loaded_producer.h"
#include "tools/camera_registers.h"

namespace consumer_test {
namespace {

constexpr int kReaders = 4;

class ConcurrentExports : public OpenSystemTest {
protected:
    // Starts readers that read a 4-byte register of `port` until `stop` is
    // set, collecting every status they see.
    void StartReaders(PORT_HANDLE port, uint64_t address)
    {
        for (int reader = 0; reader < kReaders; ++reader) {
            readers_.emplace_back([this, port, address] {
                std::set<GC_ERROR> seen;
                do {
                    uint32_t value = 0;
                    size_t size = sizeof value;
                    seen.insert(gentl_.GCReadPort(port, address, &value, &size));
                    ++reads_;
                } while (!stop_);
                std::lock_guard<std::mutex> lock(mutex_);
                statuses_.insert(seen.begin(), seen.end());
            });
        }
    }

    // Waits until the readers have done `count` more reads (a minute at
    // most).
    void WaitForReads(long count)
    {
        const long target = reads_ + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (reads_ < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_GE(reads_, target) << "the readers made no progress";
    }

    std::set<GC_ERROR> StopReaders()
    {
        stop_ = true;
        for (std::thread &reader : readers_)
            reader.join();
        readers_.clear();
        return statuses_;
    }

    std::vector<std::thread> readers_;
    std::atomic<bool> stop_{false};
    std::atomic<long> reads_{0};
    std::mutex mutex_;
    std::set<GC_ERROR> statuses_;
};

TEST_F(ConcurrentExports, PortReadsRunWhileOtherDevicesOpenAndClose)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    DEV_HANDLE hFirst = OpenDevice(hIface, kFirstDeviceID);
    PORT_HANDLE hRemote = nullptr;
    ASSERT_EQ(gentl_.DevGetPort(hFirst, &hRemote), GC_ERR_SUCCESS);
    StartReaders(hRemote, camera_register::kWidth);
    for (int round = 0; round < 50; ++round) {
        DEV_HANDLE hSecond = OpenDevice(hIface, kSecondDeviceID);
        DS_HANDLE hStream = OpenStream(hSecond);
        ASSERT_EQ(gentl_.DevClose(hSecond), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl_.DSClose(hStream), GC_ERR_INVALID_HANDLE);
    }
    WaitForReads(100);
    EXPECT_EQ(StopReaders(), std::set<GC_ERROR>{GC_ERR_SUCCESS});
}

TEST_F(ConcurrentExports, ClosingADeviceUnderItsReadersTurnsTheirReadsIntoRefusals)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    DEV_HANDLE hDevice = OpenDevice(hIface, kFirstDeviceID);
    PORT_HANDLE hRemote = nullptr;
    ASSERT_EQ(gentl_.DevGetPort(hDevice, &hRemote), GC_ERR_SUCCESS);
    StartReaders(hRemote, camera_register::kWidth);
    WaitForReads(100);
    ASSERT_EQ(gentl_.DevClose(hDevice), GC_ERR_SUCCESS);
    WaitForReads(100);
    const std::set<GC_ERROR> seen = StopReaders();
    EXPECT_EQ(seen.count(GC_ERR_INVALID_HANDLE), 1u);
    for (GC_ERROR status : seen)
        EXPECT_TRUE(status == GC_ERR_SUCCESS || status == GC_ERR_INVALID_HANDLE || status == GC_ERR_NOT_INITIALIZED)
            << status;
}

// Consumers must not call exports while GCCloseLib runs; one that does gets
// refusals, never a destroyed handle table.
TEST_F(ConcurrentExports, CloseLibraryUnderReadersLeavesThemRefused)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    OpenDevice(hIface, kFirstDeviceID);
    StartReaders(hTL_, 0xDC);
    WaitForReads(100);
    ASSERT_EQ(gentl_.GCCloseLib(), GC_ERR_SUCCESS);
    WaitForReads(100);
    const std::set<GC_ERROR> seen = StopReaders();
    EXPECT_EQ(seen.count(GC_ERR_NOT_INITIALIZED), 1u);
    for (GC_ERROR status : seen)
        EXPECT_TRUE(status == GC_ERR_SUCCESS || status == GC_ERR_INVALID_HANDLE || status == GC_ERR_NOT_INITIALIZED)
            << status;
    ASSERT_EQ(gentl_.GCInitLib(), GC_ERR_SUCCESS);
}

TEST_F(ConcurrentExports, EachThreadKeepsItsOwnLastError)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    std::vector<std::thread> threads;
    std::atomic<int> matching{0};
    const GC_ERROR codes[] = {GC_ERR_INVALID_HANDLE, GC_ERR_INVALID_ID, GC_ERR_INVALID_INDEX, GC_ERR_INVALID_PARAMETER};
    for (GC_ERROR code : codes) {
        threads.emplace_back([&, code] {
            for (int round = 0; round < 200; ++round) {
                size_t size = 0;
                INFO_DATATYPE type = 0;
                switch (code) {
                case GC_ERR_INVALID_HANDLE:
                    gentl_.IFUpdateDeviceList(reinterpret_cast<IF_HANDLE>(0x7770), nullptr, 0);
                    break;
                case GC_ERR_INVALID_ID:
                    gentl_.IFGetDeviceInfo(hIface, "no such camera", DEVICE_INFO_ID, &type, nullptr, &size);
                    break;
                case GC_ERR_INVALID_INDEX:
                    gentl_.IFGetDeviceID(hIface, 9, nullptr, &size);
                    break;
                default:
                    gentl_.IFGetNumDevices(hIface, nullptr);
                }
                if (!(LastError() == RecordOf(code)))
                    return;
            }
            ++matching;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(matching, 4);
}

} // namespace
} // namespace consumer_test
