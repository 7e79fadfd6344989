#pragma once

// One camera of the simulated board driven at random by a control thread
// (start, stop, flush, revoke and re-announce, reconfigure, close and
// reopen) while streaming threads wait for its buffers and queue them again.
// Every call is checked against the status the consumer's view of the stream
// calls for, and every delivered buffer against the frame the simulated
// camera sent.
//
// The consumer's view (which buffers it has queued, which acquisition runs)
// is kept under one mutex. The streaming threads wait for buffers without it,
// so that the producer sees waits, stops, flushes and closes at the same time.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/producer_loader/producer_library.h"
#include "tools/soak/soak_report.h"

namespace soak {

struct ImageConfig {
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint32_t bytesPerPixel;
    uint64_t Payload() const { return uint64_t{width} * height * bytesPerPixel; }
};

class CameraSoak {
    using Lock = std::unique_lock<std::mutex>;

public:
    CameraSoak(const consumer::ProducerFunctions &gentl, IF_HANDLE hIface, std::string deviceID, uint64_t seed,
               unsigned streamingThreads, SoakReport &report);
    CameraSoak(const CameraSoak &) = delete;
    CameraSoak &operator=(const CameraSoak &) = delete;

    // Opens the device and its stream with buffers queued.
    void Open();
    // Random control steps until the deadline, or until `steps` were taken
    // when that is not 0.
    void RunControl(std::chrono::steady_clock::time_point deadline, uint64_t steps);
    // Waits for delivered buffers, checks and queues them again, until stop.
    void RunStreaming(unsigned thread, const std::atomic<bool> &stop);
    // Stops and closes in the tidy order; tallies every acquisition. Only
    // after the streaming threads have ended.
    void Close();

    const std::string &DeviceID() const { return deviceID_; }
    // What the control thread is doing, for a report of a hang.
    const char *CurrentAction() const { return action_.load(); }

private:
    struct Buffer {
        uint64_t size = 0;
        std::unique_ptr<uint8_t[]> memory; // null when the producer allocated it
        bool queued = false;
    };
    struct Acquisition {
        ImageConfig config{};
        std::set<uint64_t> frameIDs;
        uint64_t highestFrameID = 0;
        std::optional<uint64_t> underrun;
        // The consumer took buffers away or fell behind: frames may be lost
        // for lack of a buffer.
        bool disturbed = false;
        // A delivery could not be told to belong to it or to a neighbour.
        bool unattributed = false;
        // A flush restarted capture during it: the camera numbers its frames
        // from 0 again while the frame IDs go on.
        bool captureRestarted = false;
    };
    // What a streaming thread knew when it began to wait.
    struct WaitStart {
        EVENT_HANDLE hEvent = nullptr;
        uint64_t generation = 0;
        uint64_t acquisition = 0;
        uint64_t flushes = 0;
    };
    struct StreamingThreadState {
        uint64_t generation = 0;
        uint64_t acquisition = 0;
        uint64_t lastFrameID = 0;
    };

    // Control steps; each runs under the mutex, which `lock` holds.
    void StartOrStop(Lock &lock);
    void FlushAtRandom(Lock &lock);
    void Reannounce(Lock &lock);
    void Reconfigure(Lock &lock);
    void CloseAndReopen(Lock &lock);
    void ProbeWrongStates(Lock &lock);
    void CheckStreamInformation(Lock &lock);

    // Keeps the streaming threads out of EventGetData while it lives, for
    // steps after which a buffer a thread had taken could not be told from
    // one delivered anew: a start, and flushes that queue taken buffers.
    class StreamingPause {
    public:
        StreamingPause(CameraSoak &soak, Lock &lock);
        ~StreamingPause();
        StreamingPause(const StreamingPause &) = delete;
        StreamingPause &operator=(const StreamingPause &) = delete;

    private:
        CameraSoak &soak_;
    };

    void OpenLocked();
    void CloseLocked(int ending);
    void StartAcquisition();
    // A new record of frames, for an acquisition or a restart of capture.
    Acquisition &BeginAcquisitionRecord();
    void StopAcquisition();
    void Flush(int32_t operation);
    void AnnounceBuffer(uint64_t size);
    void RevokeBuffer(BUFFER_HANDLE hBuffer);
    void QueueHeldBuffers();
    void QueueBuffer(BUFFER_HANDLE hBuffer, Buffer &buffer);
    void WriteConfig(const ImageConfig &config);
    size_t MinimumBufferCount() const { return 2 * streamingThreads_ + 2; }

    // Streaming thread's part, under the mutex.
    void HandleWaitResult(GC_ERROR status, const EVENT_NEW_BUFFER_DATA &record, size_t size, const WaitStart &start,
                          StreamingThreadState &state);
    void HandleDelivery(const EVENT_NEW_BUFFER_DATA &record, const WaitStart &start, StreamingThreadState &state);
    void CheckFrame(BUFFER_HANDLE hBuffer, const Buffer &buffer, const WaitStart &start, StreamingThreadState &state);
    void WatchBacklog();
    // The image settings of an acquisition from `first` on that match.
    const ImageConfig *AcquisitionConfigSince(uint64_t first, uint32_t width, uint32_t height,
                                              uint32_t pixelFormat) const;
    void MarkUnattributed(uint64_t first, uint64_t last);

    // Acquisitions none of whose frames can still arrive are tallied.
    void TallySettledAcquisitions(bool all);
    void Tally(uint64_t number, const Acquisition &acquisition);

    bool Expect(GC_ERROR status, GC_ERROR expected, const char *call);
    void Fail(const std::string &what);
    GC_ERROR WriteRegister(uint64_t address, uint32_t value);
    uint64_t StreamNumber(STREAM_INFO_CMD command);
    uint64_t BufferNumber(BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD command);
    std::optional<uint64_t> ReadUnderrunCount();
    uint64_t RandomBelow(uint64_t bound);
    Acquisition *CurrentAcquisition();

    const consumer::ProducerFunctions &gentl_;
    const IF_HANDLE hIface_;
    const std::string deviceID_;
    const unsigned streamingThreads_;
    const uint64_t seed_;
    SoakReport &report_;
    std::atomic<const char *> action_{"starting"};

    std::mutex mutex_;
    std::mt19937_64 random_; // the control thread's
    DEV_HANDLE hDevice_ = nullptr;
    PORT_HANDLE hRemote_ = nullptr;
    DS_HANDLE hStream_ = nullptr;
    EVENT_HANDLE hEvent_ = nullptr;
    // Counters that tell a streaming thread what happened while it waited.
    uint64_t generation_ = 0; // each open and close of the device
    uint64_t acquisitionNumber_ = 0;
    uint64_t flushes_ = 0;
    bool acquiring_ = false;
    bool unfilledDeliveriesAllowed_ = false;
    ImageConfig config_;
    std::map<BUFFER_HANDLE, Buffer> buffers_;
    std::map<uint64_t, Acquisition> acquisitions_;
    // The acquisition each streaming thread began its current wait in.
    std::vector<std::optional<uint64_t>> waitingSince_;
    bool streamingPaused_ = false;
    std::condition_variable streamingChanged_;
};

} // namespace soak
