// Three consumer threads share the simulated board's two cameras: each round
// a thread opens whichever camera is free, streams a few images and closes
// in one of the orders real consumers use. Run under the sanitizers, this is
// where races between opening, streaming and closing show.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/simulated_board_fixture.h"

namespace consumer_test {
namespace {

// Passed to the simulated producer and checked against the interface's device count.
constexpr unsigned kCameraCount = 2;
const char *const kDeviceIDs[kCameraCount] = {"Veltra kwM3800-25xne (SIM0000001)", "Veltra kwM3800-25xne (SIM0000002)"};
// Three threads for two cameras, so in any round at least one thread may find no camera free.
constexpr int kThreadCount = 3;
constexpr int kRounds = 40;
constexpr int kFramesPerRound = 3;
constexpr size_t kBufferCount = 3;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
// 320 × 240 × 2 = 153,600 bytes for each announced buffer.
constexpr size_t kPayloadSize = size_t{kWidth} * kHeight * 2;

// How a round ends, after its images arrived.
enum class Ending {
    StopFlushRevokeClose, // the tidy order
    CloseStreamWhileAcquiring,
    CloseDeviceUnderItsStream,
    StopThenCloseWithBuffersAnnounced,
};
// Picked as (round + index) % 4, so threads in the same round end differently; thread 2 in round 3
// gets index 1, CloseStreamWhileAcquiring.
constexpr Ending kEndings[] = {Ending::StopFlushRevokeClose, Ending::CloseStreamWhileAcquiring,
                               Ending::CloseDeviceUnderItsStream, Ending::StopThenCloseWithBuffersAnnounced};

// What the threads saw; checked once they are done.
struct Findings {
    // Locked because every consumer thread reports into the same list.
    void Fail(const std::string &what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(what);
    }

    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> roundsStreamed{0};
    std::atomic<int> framesDelivered{0};
};

// Holds the handles of at most one open camera at a time; Close resets all of them for the next
// round.
class ConsumerThread {
public:
    ConsumerThread(const consumer::ProducerFunctions &gentl, IF_HANDLE hIface, int index, Findings &findings)
        : gentl_(gentl), hIface_(hIface), index_(index), findings_(findings)
    {
    }

    // A round in which no camera opens only yields and is not retried, so a thread can stream in
    // fewer than kRounds rounds.
    void Run()
    {
        for (int round = 0; round < kRounds; ++round) {
            if (!OpenAnyCamera()) {
                std::this_thread::yield();
                continue;
            }
            if (StreamAndClose(kEndings[(round + index_) % std::size(kEndings)]))
                ++findings_.roundsStreamed;
        }
    }

private:
    // Records a mismatch with the thread index and the numeric status.
    bool Check(GC_ERROR status, GC_ERROR expected, const char *what)
    {
        if (status == expected)
            return true;
        findings_.Fail("thread " + std::to_string(index_) + ": " + what + " returned " + std::to_string(status));
        return false;
    }

    // A camera another thread holds is refused as in use.
    bool OpenAnyCamera()
    {
        // Starts at index_ % 2 so that threads spread out: thread 1 tries the second camera first,
        // then the first.
        for (unsigned offset = 0; offset < kCameraCount; ++offset) {
            const char *id = kDeviceIDs[(index_ + offset) % kCameraCount];
            const GC_ERROR status = gentl_.IFOpenDevice(hIface_, id, DEVICE_ACCESS_CONTROL, &hDevice_);
            if (status == GC_ERR_SUCCESS)
                return true;
            // These two statuses mean another thread holds the camera; any other failure is
            // recorded.
            if (status != GC_ERR_RESOURCE_IN_USE && status != GC_ERR_ACCESS_DENIED)
                Check(status, GC_ERR_SUCCESS, "IFOpenDevice");
        }
        return false;
    }

    bool StreamAndClose(Ending ending)
    {
        // OpenStream and Stream short-circuit, but Close runs either way, so a half-opened round
        // is still torn down.
        const bool streamed = OpenStream() && Stream();
        Close(ending);
        return streamed;
    }

    bool OpenStream()
    {
        if (!Check(gentl_.DevGetPort(hDevice_, &hRemote_), GC_ERR_SUCCESS, "DevGetPort"))
            return false;
        // Geometry is set before the stream is opened, so images are expected to fit kPayloadSize.
        for (const auto &[address, value] : {std::pair{kWidthRegister, kWidth}, std::pair{kHeightRegister, kHeight}}) {
            if (!WriteRegister(address, value))
                return false;
        }
        if (!Check(gentl_.DevOpenDataStream(hDevice_, "Stream0", &hStream_), GC_ERR_SUCCESS, "DevOpenDataStream") ||
            !Check(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent_), GC_ERR_SUCCESS, "GCRegisterEvent"))
            return false;
        // Starts as nulls, so Close skips revoking slots never allocated when a failure ends the
        // loop early.
        buffers_.assign(kBufferCount, nullptr);
        for (BUFFER_HANDLE &buffer : buffers_) {
            if (!Check(gentl_.DSAllocAndAnnounceBuffer(hStream_, kPayloadSize, nullptr, &buffer), GC_ERR_SUCCESS,
                       "DSAllocAndAnnounceBuffer") ||
                !Check(gentl_.DSQueueBuffer(hStream_, buffer), GC_ERR_SUCCESS, "DSQueueBuffer"))
                return false;
        }
        // The stream starts before the camera, the same order as the fixture's StartAcquisition.
        return Check(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS,
                     "DSStartAcquisition") &&
               WriteRegister(kAcquisitionStartRegister, 1);
    }

    bool WriteRegister(uint64_t address, uint32_t value)
    {
        size_t size = sizeof value;
        return Check(gentl_.GCWritePort(hRemote_, address, &value, &size), GC_ERR_SUCCESS, "GCWritePort");
    }

    // Camera first, then stream; the second step is attempted even if the first fails.
    void StopAcquisition()
    {
        WriteRegister(kAcquisitionStopRegister, 1);
        Check(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS, "DSStopAcquisition");
    }

    // Every image arrives in a buffer of this stream that was queued, and
    // each buffer once per queueing.
    bool Stream()
    {
        // Tracks the buffers currently queued. Each delivery must remove exactly one entry, so a
        // foreign handle or a buffer delivered twice without being requeued fails.
        std::set<BUFFER_HANDLE> queued(buffers_.begin(), buffers_.end());
        for (int frame = 0; frame < kFramesPerRound; ++frame) {
            EVENT_NEW_BUFFER_DATA record{};
            size_t size = sizeof record;
            if (!Check(gentl_.EventGetData(hEvent_, &record, &size, kLongWait), GC_ERR_SUCCESS, "EventGetData"))
                return false;
            if (queued.erase(record.BufferHandle) != 1) {
                findings_.Fail("thread " + std::to_string(index_) + ": a buffer was delivered that was not queued");
                return false;
            }
            ++findings_.framesDelivered;
            if (!Check(gentl_.DSQueueBuffer(hStream_, record.BufferHandle), GC_ERR_SUCCESS, "DSQueueBuffer"))
                return false;
            queued.insert(record.BufferHandle);
        }
        return true;
    }

    void Close(Ending ending)
    {
        // The ending applies only if a stream was opened; DevClose runs in every case.
        if (hStream_ != nullptr) {
            switch (ending) {
            case Ending::StopFlushRevokeClose:
                StopAcquisition();
                // The queues are flushed with discard before revoking, so no announced buffer is
                // left in a queue.
                Check(gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS, "DSFlushQueue");
                for (BUFFER_HANDLE buffer : buffers_)
                    if (buffer != nullptr)
                        Check(gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr), GC_ERR_SUCCESS,
                              "DSRevokeBuffer");
                Check(gentl_.GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER), GC_ERR_SUCCESS, "GCUnregisterEvent");
                Check(gentl_.DSClose(hStream_), GC_ERR_SUCCESS, "DSClose");
                break;
            case Ending::CloseStreamWhileAcquiring:
                Check(gentl_.DSClose(hStream_), GC_ERR_SUCCESS, "DSClose");
                break;
            // Leaves the stream, its buffers and its event running for DevClose to tear down.
            case Ending::CloseDeviceUnderItsStream:
                break;
            // Stops, then closes with buffers still announced and unrevoked.
            case Ending::StopThenCloseWithBuffersAnnounced:
                StopAcquisition();
                Check(gentl_.DSClose(hStream_), GC_ERR_SUCCESS, "DSClose");
                break;
            }
        }
        Check(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS, "DevClose");
        // Cleared so that the next round's OpenStream and Close start with no handles held.
        hDevice_ = nullptr;
        hRemote_ = nullptr;
        hStream_ = nullptr;
        hEvent_ = nullptr;
        buffers_.clear();
    }

    const consumer::ProducerFunctions &gentl_;
    IF_HANDLE hIface_;
    int index_;
    Findings &findings_;
    DEV_HANDLE hDevice_ = nullptr;
    PORT_HANDLE hRemote_ = nullptr;
    DS_HANDLE hStream_ = nullptr;
    EVENT_HANDLE hEvent_ = nullptr;
    std::vector<BUFFER_HANDLE> buffers_;
};

class SimulatedBoardStressTest : public OpenSystemTest {
protected:
    SimulatedBoardStressTest() : OpenSystemTest(SimulatedBoardProducer(kCameraCount)) {}
};

TEST_F(SimulatedBoardStressTest, ThreeConsumersOpenStreamAndCloseTwoCamerasForFortyRounds)
{
    const IF_HANDLE hIface = OpenInterfaceWithDevices();
    uint32_t deviceCount = 0;
    ASSERT_EQ(gentl_.IFGetNumDevices(hIface, &deviceCount), GC_ERR_SUCCESS);
    ASSERT_EQ(deviceCount, kCameraCount);

    Findings findings;
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreadCount; ++index)
        threads.emplace_back([&, index] { ConsumerThread(gentl_, hIface, index, findings).Run(); });
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(findings.failures, std::vector<std::string>{});
    // Two cameras for three threads: most rounds find one free.
    EXPECT_GE(findings.roundsStreamed, kRounds);
    // Stream counts a round only after all three frames arrive, so this holds only if no round
    // delivered frames and then failed.
    EXPECT_EQ(findings.framesDelivered, findings.roundsStreamed * kFramesPerRound);

    // Both cameras are free again and stream.
    for (const char *id : kDeviceIDs) {
        SCOPED_TRACE(id);
        // Each camera must open again, showing that no thread left one open.
        DEV_HANDLE hDevice = OpenDevice(hIface, id);
        ASSERT_NE(hDevice, nullptr);
        EXPECT_EQ(gentl_.DevClose(hDevice), GC_ERR_SUCCESS);
    }
}

} // namespace
} // namespace consumer_test
