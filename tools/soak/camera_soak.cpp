#include "tools/soak/camera_soak.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "sim/frame_pattern.h"
#include "tools/camera_frames.h"
#include "tools/camera_registers.h"

namespace soak {
namespace {

constexpr uint64_t kWidthRegister = camera_register::kWidth;
constexpr uint64_t kHeightRegister = camera_register::kHeight;
constexpr uint64_t kPixelFormatRegister = camera_register::kPixelFormat;
constexpr uint64_t kAcquisitionStartRegister = camera_register::kAcquisitionStart;
constexpr uint64_t kAcquisitionStopRegister = camera_register::kAcquisitionStop;
// The stream port's StatisticBufferUnderrunCount, 8 bytes.
constexpr uint64_t kUnderrunCountRegister = 0xA10;

// The board's capture path takes YUV422_8 only; RGB8 is refused.
constexpr uint32_t kYuv422 = 0x02100032;
constexpr uint32_t kRgb8 = 0x02180014;
// Small images, so that checking every byte of every frame keeps up under
// the sanitizers.
constexpr ImageConfig kConfigs[] = {
    {320, 240, kYuv422, 2}, {640, 480, kYuv422, 2}, {256, 192, kYuv422, 2},
    {480, 320, kYuv422, 2}, {160, 128, kYuv422, 2}, {512, 384, kYuv422, 2},
};

constexpr uint64_t kWaitMilliseconds = 100;

// The three ways a device is closed.
enum Ending { kTidy, kDeviceUnderStream, kStreamThenDevice, kEndingCount };

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

std::string Describe(const ImageConfig &config)
{
    return std::to_string(config.width) + "x" + std::to_string(config.height) + " " + Hex(config.pixelFormat);
}

} // namespace

CameraSoak::CameraSoak(const consumer::ProducerFunctions &gentl, IF_HANDLE hIface, std::string deviceID, uint64_t seed,
                       unsigned streamingThreads, SoakReport &report)
    : gentl_(gentl), hIface_(hIface), deviceID_(std::move(deviceID)), streamingThreads_(streamingThreads), seed_(seed),
      report_(report), random_(seed), config_(kConfigs[0]), waitingSince_(streamingThreads)
{
}

// ---- Checks --------------------------------------------------------------------

void CameraSoak::Fail(const std::string &what)
{
    report_.Violation(deviceID_ + ": " + what);
}

bool CameraSoak::Expect(GC_ERROR status, GC_ERROR expected, const char *call)
{
    if (status == expected)
        return true;
    GC_ERROR code = 0;
    char text[512] = {};
    size_t size = sizeof text;
    gentl_.GCGetLastError(&code, text, &size);
    Fail(std::string(call) + " returned " + std::to_string(status) + ", not " + std::to_string(expected) + " (" +
         (acquiring_ ? "acquiring" : "stopped") + "; last error " + std::to_string(code) + " \"" + text + "\")");
    return false;
}

GC_ERROR CameraSoak::WriteRegister(uint64_t address, uint32_t value)
{
    size_t size = sizeof value;
    return gentl_.GCWritePort(hRemote_, address, &value, &size);
}

uint64_t CameraSoak::StreamNumber(STREAM_INFO_CMD command)
{
    uint64_t value = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof value;
    Expect(gentl_.DSGetInfo(hStream_, command, &type, &value, &size), GC_ERR_SUCCESS, "DSGetInfo");
    return value;
}

uint64_t CameraSoak::BufferNumber(BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD command)
{
    uint64_t value = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof value;
    Expect(gentl_.DSGetBufferInfo(hStream_, hBuffer, command, &type, &value, &size), GC_ERR_SUCCESS, "DSGetBufferInfo");
    return value;
}

std::optional<uint64_t> CameraSoak::ReadUnderrunCount()
{
    uint64_t value = 0;
    size_t size = sizeof value;
    if (!Expect(gentl_.GCReadPort(hStream_, kUnderrunCountRegister, &value, &size), GC_ERR_SUCCESS,
                "GCReadPort(StatisticBufferUnderrunCount)"))
        return std::nullopt;
    const uint64_t reported = StreamNumber(STREAM_INFO_NUM_UNDERRUN);
    if (reported != value)
        Fail("STREAM_INFO_NUM_UNDERRUN is " + std::to_string(reported) + " after the register read " +
             std::to_string(value));
    return value;
}

uint64_t CameraSoak::RandomBelow(uint64_t bound)
{
    return std::uniform_int_distribution<uint64_t>(0, bound - 1)(random_);
}

CameraSoak::Acquisition *CameraSoak::CurrentAcquisition()
{
    auto found = acquisitions_.find(acquisitionNumber_);
    return found == acquisitions_.end() ? nullptr : &found->second;
}

// ---- Opening and closing ---------------------------------------------------------

void CameraSoak::Open()
{
    Lock lock(mutex_);
    OpenLocked();
}

void CameraSoak::WriteConfig(const ImageConfig &config)
{
    Expect(WriteRegister(kPixelFormatRegister, config.pixelFormat), GC_ERR_SUCCESS, "GCWritePort(PixelFormat)");
    Expect(WriteRegister(kWidthRegister, config.width), GC_ERR_SUCCESS, "GCWritePort(Width)");
    Expect(WriteRegister(kHeightRegister, config.height), GC_ERR_SUCCESS, "GCWritePort(Height)");
    config_ = config;
}

void CameraSoak::OpenLocked()
{
    action_ = "open";
    ++generation_;
    unfilledDeliveriesAllowed_ = false;
    if (!Expect(gentl_.IFOpenDevice(hIface_, deviceID_.c_str(), DEVICE_ACCESS_CONTROL, &hDevice_), GC_ERR_SUCCESS,
                "IFOpenDevice") ||
        !Expect(gentl_.DevGetPort(hDevice_, &hRemote_), GC_ERR_SUCCESS, "DevGetPort"))
        return;
    WriteConfig(kConfigs[RandomBelow(std::size(kConfigs))]);
    char streamID[64] = {};
    size_t size = sizeof streamID;
    if (!Expect(gentl_.DevGetDataStreamID(hDevice_, 0, streamID, &size), GC_ERR_SUCCESS, "DevGetDataStreamID") ||
        !Expect(gentl_.DevOpenDataStream(hDevice_, streamID, &hStream_), GC_ERR_SUCCESS, "DevOpenDataStream") ||
        !Expect(gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent_), GC_ERR_SUCCESS, "GCRegisterEvent"))
        return;
    const uint64_t payload = StreamNumber(STREAM_INFO_PAYLOAD_SIZE);
    if (payload != config_.Payload())
        Fail("payload size " + std::to_string(payload) + " after opening at " + Describe(config_));
    const size_t count = MinimumBufferCount() + RandomBelow(4);
    for (size_t index = 0; index < count; ++index)
        AnnounceBuffer(config_.Payload());
    QueueHeldBuffers();
}

void CameraSoak::CloseLocked(int ending)
{
    action_ = "close";
    ++generation_;
    const bool wasAcquiring = acquiring_;
    if (ending == kTidy && acquiring_)
        StopAcquisition();
    if (Acquisition *acquisition = CurrentAcquisition(); acquisition != nullptr && acquiring_)
        acquisition->disturbed = true; // closed under it: its last frames are dropped
    switch (ending) {
    case kTidy:
        Flush(ACQ_QUEUE_ALL_DISCARD);
        while (!buffers_.empty())
            RevokeBuffer(buffers_.begin()->first);
        Expect(gentl_.GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER), GC_ERR_SUCCESS, "GCUnregisterEvent");
        Expect(gentl_.DSClose(hStream_), GC_ERR_SUCCESS, "DSClose");
        break;
    case kDeviceUnderStream:
        break;
    case kStreamThenDevice:
        Expect(gentl_.DSClose(hStream_), GC_ERR_SUCCESS, wasAcquiring ? "DSClose while acquiring" : "DSClose");
        break;
    }
    Expect(gentl_.DevClose(hDevice_), GC_ERR_SUCCESS, "DevClose");
    // Closing the device closed its stream.
    if (ending == kDeviceUnderStream)
        Expect(gentl_.DSClose(hStream_), GC_ERR_INVALID_HANDLE, "DSClose after its device closed");
    acquiring_ = false;
    hDevice_ = nullptr;
    hRemote_ = nullptr;
    hStream_ = nullptr;
    hEvent_ = nullptr;
    buffers_.clear(); // the producer is done with the memory once the device is closed
}

void CameraSoak::Close()
{
    Lock lock(mutex_);
    if (hDevice_ != nullptr)
        CloseLocked(kTidy);
    TallySettledAcquisitions(true);
    action_ = "closed";
}

// ---- Buffers ----------------------------------------------------------------------

void CameraSoak::AnnounceBuffer(uint64_t size)
{
    BUFFER_HANDLE hBuffer = nullptr;
    Buffer buffer;
    buffer.size = size;
    GC_ERROR status;
    if (RandomBelow(2) == 0) {
        buffer.memory.reset(new uint8_t[size]);
        status = gentl_.DSAnnounceBuffer(hStream_, buffer.memory.get(), size, buffer.memory.get(), &hBuffer);
    } else {
        status = gentl_.DSAllocAndAnnounceBuffer(hStream_, size, nullptr, &hBuffer);
    }
    if (!Expect(status, GC_ERR_SUCCESS, "DSAnnounceBuffer"))
        return;
    if (buffers_.count(hBuffer) != 0) {
        Fail("DSAnnounceBuffer gave the handle of an announced buffer, " + Hex(reinterpret_cast<uintptr_t>(hBuffer)));
        return;
    }
    buffers_.emplace(hBuffer, std::move(buffer));
}

void CameraSoak::RevokeBuffer(BUFFER_HANDLE hBuffer)
{
    void *base = nullptr;
    void *pPrivate = nullptr;
    if (Expect(gentl_.DSRevokeBuffer(hStream_, hBuffer, &base, &pPrivate), GC_ERR_SUCCESS, "DSRevokeBuffer")) {
        const Buffer &buffer = buffers_.at(hBuffer);
        if (base != buffer.memory.get() || pPrivate != buffer.memory.get())
            Fail("DSRevokeBuffer gave back other memory or private pointer than announced");
    }
    buffers_.erase(hBuffer);
}

void CameraSoak::QueueBuffer(BUFFER_HANDLE hBuffer, Buffer &buffer)
{
    if (Expect(gentl_.DSQueueBuffer(hStream_, hBuffer), GC_ERR_SUCCESS, "DSQueueBuffer"))
        buffer.queued = true;
}

void CameraSoak::QueueHeldBuffers()
{
    for (auto &[hBuffer, buffer] : buffers_)
        if (!buffer.queued)
            QueueBuffer(hBuffer, buffer);
}

// ---- Control steps -----------------------------------------------------------------

void CameraSoak::RunControl(std::chrono::steady_clock::time_point deadline, uint64_t steps)
{
    using Step = void (CameraSoak::*)(Lock &);
    // Steps with their weights.
    const std::pair<Step, unsigned> kSteps[] = {
        {&CameraSoak::StartOrStop, 8},
        {&CameraSoak::FlushAtRandom, 3},
        {&CameraSoak::Reannounce, 3},
        {&CameraSoak::Reconfigure, 2},
        {&CameraSoak::CloseAndReopen, 1},
        {&CameraSoak::ProbeWrongStates, 2},
        {&CameraSoak::CheckStreamInformation, 2},
    };
    unsigned totalWeight = 0;
    for (const auto &step : kSteps)
        totalWeight += step.second;
    for (uint64_t taken = 0; std::chrono::steady_clock::now() < deadline && (steps == 0 || taken < steps); ++taken) {
        uint64_t pick = RandomBelow(totalWeight);
        Step step = kSteps[0].first;
        for (const auto &[candidate, weight] : kSteps) {
            if (pick < weight) {
                step = candidate;
                break;
            }
            pick -= weight;
        }
        {
            Lock lock(mutex_);
            TallySettledAcquisitions(false);
            if (hDevice_ == nullptr)
                OpenLocked();
            else
                (this->*step)(lock);
            action_ = "waiting";
        }
        report_.CountStep();
        // Acquisitions last long enough to show lost frames.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(acquiring_ ? 200 + RandomBelow(1000) : 10 + RandomBelow(100)));
    }
}

void CameraSoak::StartOrStop(Lock &lock)
{
    if (acquiring_) {
        StopAcquisition();
        return;
    }
    StreamingPause pause(*this, lock);
    StartAcquisition();
}

void CameraSoak::StartAcquisition()
{
    action_ = "start";
    // The frames the last acquisition left are the consumer's to keep or
    // drop; either way none is waiting when the next acquisition begins.
    const int32_t kClearings[] = {ACQ_QUEUE_ALL_TO_INPUT, ACQ_QUEUE_OUTPUT_DISCARD, ACQ_QUEUE_ALL_DISCARD};
    Flush(kClearings[RandomBelow(std::size(kClearings))]);
    while (buffers_.size() < MinimumBufferCount())
        AnnounceBuffer(config_.Payload());
    QueueHeldBuffers();

    BeginAcquisitionRecord();
    if (!Expect(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS,
                "DSStartAcquisition"))
        return;
    acquiring_ = true;
    Expect(WriteRegister(kAcquisitionStartRegister, 1), GC_ERR_SUCCESS, "GCWritePort(AcquisitionStart)");
}

CameraSoak::Acquisition &CameraSoak::BeginAcquisitionRecord()
{
    Acquisition &acquisition = acquisitions_[++acquisitionNumber_];
    acquisition.config = config_;
    return acquisition;
}

void CameraSoak::StopAcquisition()
{
    action_ = "stop";
    Expect(WriteRegister(kAcquisitionStopRegister, 1), GC_ERR_SUCCESS, "GCWritePort(AcquisitionStop)");
    Expect(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS, "DSStopAcquisition");
    acquiring_ = false;
    // Frames the streaming threads fell behind on may still wait, and the
    // next start may drop them unseen.
    WatchBacklog();
    if (Acquisition *acquisition = CurrentAcquisition(); acquisition != nullptr)
        acquisition->underrun = ReadUnderrunCount();
}

void CameraSoak::Flush(int32_t operation)
{
    action_ = "flush";
    if (!Expect(gentl_.DSFlushQueue(hStream_, operation), GC_ERR_SUCCESS, "DSFlushQueue"))
        return;
    ++flushes_;
    if (Acquisition *acquisition = CurrentAcquisition(); acquisition != nullptr && acquiring_)
        acquisition->disturbed = true;
    // Taking buffers back from the capture while acquiring restarts it when
    // any were handed to it.
    const bool takesFromCapture = operation == ACQ_QUEUE_INPUT_TO_OUTPUT || operation == ACQ_QUEUE_ALL_TO_INPUT ||
                                  operation == ACQ_QUEUE_ALL_DISCARD;
    if (Acquisition *acquisition = CurrentAcquisition(); acquisition != nullptr && acquiring_ && takesFromCapture)
        acquisition->captureRestarted = true;
    if (operation == ACQ_QUEUE_INPUT_TO_OUTPUT)
        unfilledDeliveriesAllowed_ = true;
    // Which buffers the flush left queued: a streaming thread may hold one it
    // took out before the flush, so the stream is asked.
    for (auto &[hBuffer, buffer] : buffers_) {
        buffer.queued = BufferNumber(hBuffer, BUFFER_INFO_IS_QUEUED) != 0;
        if (buffer.queued && operation == ACQ_QUEUE_ALL_DISCARD)
            Fail("a buffer is still queued after DSFlushQueue(ACQ_QUEUE_ALL_DISCARD)");
    }
}

void CameraSoak::FlushAtRandom(Lock &lock)
{
    const int32_t kOperations[] = {ACQ_QUEUE_INPUT_TO_OUTPUT, ACQ_QUEUE_OUTPUT_DISCARD, ACQ_QUEUE_ALL_TO_INPUT,
                                   ACQ_QUEUE_UNQUEUED_TO_INPUT, ACQ_QUEUE_ALL_DISCARD};
    const int32_t operation = kOperations[RandomBelow(std::size(kOperations))];
    std::optional<StreamingPause> pause;
    if (operation == ACQ_QUEUE_ALL_TO_INPUT || operation == ACQ_QUEUE_UNQUEUED_TO_INPUT)
        pause.emplace(*this, lock);
    Flush(operation);
    // Sometimes the buffers a flush took away stay away for a while.
    if (RandomBelow(2) == 0)
        QueueHeldBuffers();
}

void CameraSoak::Reannounce(Lock &)
{
    action_ = "re-announce";
    Flush(ACQ_QUEUE_ALL_DISCARD);
    // While acquiring, buffers can be revoked but not announced.
    const size_t revoke = 1 + RandomBelow(acquiring_ ? 2 : buffers_.size());
    for (size_t count = 0; count < revoke && buffers_.size() > 1; ++count) {
        auto victim = std::next(buffers_.begin(), static_cast<long>(RandomBelow(buffers_.size())));
        RevokeBuffer(victim->first);
    }
    if (acquiring_) {
        BUFFER_HANDLE hBuffer = nullptr;
        Expect(gentl_.DSAllocAndAnnounceBuffer(hStream_, config_.Payload(), nullptr, &hBuffer), GC_ERR_BUSY,
               "DSAllocAndAnnounceBuffer while acquiring");
    } else {
        const size_t target = MinimumBufferCount() + RandomBelow(4);
        while (buffers_.size() < target)
            AnnounceBuffer(config_.Payload() + RandomBelow(2) * 4096);
    }
    QueueHeldBuffers();
}

void CameraSoak::Reconfigure(Lock &)
{
    if (acquiring_)
        StopAcquisition();
    action_ = "reconfigure";
    WriteConfig(kConfigs[RandomBelow(std::size(kConfigs))]);
    if (RandomBelow(8) == 0)
        Expect(WriteRegister(kPixelFormatRegister, kRgb8), GC_ERR_ERROR, "GCWritePort(PixelFormat) of RGB8");
    uint32_t pixelFormat = 0;
    size_t size = sizeof pixelFormat;
    if (Expect(gentl_.GCReadPort(hRemote_, kPixelFormatRegister, &pixelFormat, &size), GC_ERR_SUCCESS,
               "GCReadPort(PixelFormat)") &&
        pixelFormat != config_.pixelFormat)
        Fail("PixelFormat reads " + Hex(pixelFormat) + " after setting " + Describe(config_));
    const uint64_t payload = StreamNumber(STREAM_INFO_PAYLOAD_SIZE);
    if (payload != config_.Payload())
        Fail("payload size " + std::to_string(payload) + " after setting " + Describe(config_));
    // Buffers too small for the new payload give way to ones that fit.
    Flush(ACQ_QUEUE_ALL_DISCARD);
    std::vector<BUFFER_HANDLE> tooSmall;
    for (const auto &[hBuffer, buffer] : buffers_)
        if (buffer.size < config_.Payload())
            tooSmall.push_back(hBuffer);
    for (BUFFER_HANDLE hBuffer : tooSmall)
        RevokeBuffer(hBuffer);
    while (buffers_.size() < MinimumBufferCount())
        AnnounceBuffer(config_.Payload());
    QueueHeldBuffers();
}

void CameraSoak::CloseAndReopen(Lock &)
{
    CloseLocked(static_cast<int>(RandomBelow(kEndingCount)));
    OpenLocked();
}

void CameraSoak::ProbeWrongStates(Lock &lock)
{
    action_ = "probe wrong states";
    if (acquiring_) {
        Expect(gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_RESOURCE_IN_USE,
               "DSStartAcquisition while acquiring");
        BUFFER_HANDLE hBuffer = nullptr;
        Expect(gentl_.DSAllocAndAnnounceBuffer(hStream_, config_.Payload(), nullptr, &hBuffer), GC_ERR_BUSY,
               "DSAllocAndAnnounceBuffer while acquiring");
        return;
    }
    Expect(gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_RESOURCE_IN_USE,
           "DSStopAcquisition while stopped");
    // Stopped with every buffer in the input queue, no buffer moves: one of
    // them is refused when queued again or revoked.
    StreamingPause pause(*this, lock);
    Flush(ACQ_QUEUE_ALL_TO_INPUT);
    auto queued = std::next(buffers_.begin(), static_cast<long>(RandomBelow(buffers_.size())));
    if (!queued->second.queued) {
        Fail("a buffer is not queued after DSFlushQueue(ACQ_QUEUE_ALL_TO_INPUT) while stopped");
        return;
    }
    Expect(gentl_.DSQueueBuffer(hStream_, queued->first), GC_ERR_RESOURCE_IN_USE, "DSQueueBuffer of a queued buffer");
    Expect(gentl_.DSRevokeBuffer(hStream_, queued->first, nullptr, nullptr), GC_ERR_BUSY,
           "DSRevokeBuffer of a queued buffer");
}

void CameraSoak::CheckStreamInformation(Lock &)
{
    action_ = "stream information";
    const uint64_t announced = StreamNumber(STREAM_INFO_NUM_ANNOUNCED);
    if (announced != buffers_.size())
        Fail("STREAM_INFO_NUM_ANNOUNCED is " + std::to_string(announced) + " with " + std::to_string(buffers_.size()) +
             " buffers announced");
    uint8_t grabbing = 0xFF;
    INFO_DATATYPE type = 0;
    size_t size = sizeof grabbing;
    if (Expect(gentl_.DSGetInfo(hStream_, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size), GC_ERR_SUCCESS,
               "DSGetInfo(STREAM_INFO_IS_GRABBING)") &&
        (grabbing != 0) != acquiring_)
        Fail(std::string("STREAM_INFO_IS_GRABBING is ") + (grabbing != 0 ? "true" : "false"));
    const uint64_t payload = StreamNumber(STREAM_INFO_PAYLOAD_SIZE);
    if (payload != config_.Payload())
        Fail("payload size " + std::to_string(payload) + " at " + Describe(config_));
}

// ---- Streaming threads ---------------------------------------------------------------

CameraSoak::StreamingPause::StreamingPause(CameraSoak &soak, Lock &lock) : soak_(soak)
{
    soak_.streamingPaused_ = true;
    soak_.streamingChanged_.wait(lock, [this] {
        const auto &waits = soak_.waitingSince_;
        return std::none_of(waits.begin(), waits.end(), [](const auto &since) { return since.has_value(); });
    });
}

CameraSoak::StreamingPause::~StreamingPause()
{
    soak_.streamingPaused_ = false;
    soak_.streamingChanged_.notify_all();
}

void CameraSoak::RunStreaming(unsigned thread, const std::atomic<bool> &stop)
{
    std::mt19937_64 random(seed_ + 1 + thread);
    StreamingThreadState state;
    while (!stop) {
        WaitStart start;
        {
            Lock lock(mutex_);
            streamingChanged_.wait(lock, [this] { return !streamingPaused_; });
            start = {hEvent_, generation_, acquisitionNumber_, flushes_};
            if (hEvent_ != nullptr)
                waitingSince_[thread] = acquisitionNumber_;
        }
        if (start.hEvent == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        EVENT_NEW_BUFFER_DATA record{};
        size_t size = sizeof record;
        const GC_ERROR status = gentl_.EventGetData(start.hEvent, &record, &size, kWaitMilliseconds);
        {
            Lock lock(mutex_);
            waitingSince_[thread].reset();
            streamingChanged_.notify_all();
            HandleWaitResult(status, record, size, start, state);
        }
        // Now and then a slow consumer, which lets buffers run out.
        if (std::uniform_int_distribution<int>(0, 199)(random) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 300));
    }
}

void CameraSoak::HandleWaitResult(GC_ERROR status, const EVENT_NEW_BUFFER_DATA &record, size_t size,
                                  const WaitStart &start, StreamingThreadState &state)
{
    if (generation_ != start.generation) {
        // The device was closed during the wait: the wait ends, was ended,
        // or found its event detached or its handle gone.
        if (status != GC_ERR_SUCCESS && status != GC_ERR_TIMEOUT && status != GC_ERR_NO_DATA &&
            status != GC_ERR_ABORT && status != GC_ERR_NOT_INITIALIZED && status != GC_ERR_INVALID_HANDLE)
            Expect(status, GC_ERR_ABORT, "EventGetData while the device closes");
        if (status == GC_ERR_SUCCESS)
            MarkUnattributed(start.acquisition, acquisitionNumber_);
        return;
    }
    // A wake-up can find nothing to deliver: a flush or another thread's
    // query collected what woke it.
    if (status == GC_ERR_NO_DATA)
        report_.CountEmptyWakeUp();
    if (status == GC_ERR_TIMEOUT || status == GC_ERR_NO_DATA || !Expect(status, GC_ERR_SUCCESS, "EventGetData"))
        return;
    if (size != sizeof record)
        Fail("EventGetData gave a record of " + std::to_string(size) + " bytes");
    HandleDelivery(record, start, state);
}

void CameraSoak::MarkUnattributed(uint64_t first, uint64_t last)
{
    for (auto it = acquisitions_.lower_bound(first); it != acquisitions_.end() && it->first <= last; ++it)
        it->second.unattributed = true;
}

void CameraSoak::HandleDelivery(const EVENT_NEW_BUFFER_DATA &record, const WaitStart &start,
                                StreamingThreadState &state)
{
    const BUFFER_HANDLE hBuffer = record.BufferHandle;
    auto found = buffers_.find(hBuffer);
    if (flushes_ != start.flushes) {
        // A flush ran while this thread took the buffer: the flush may have
        // queued it again, or it was revoked and its handle given anew.
        if (found == buffers_.end() || BufferNumber(hBuffer, BUFFER_INFO_IS_QUEUED) != 0) {
            if (found != buffers_.end())
                found->second.queued = true;
            MarkUnattributed(start.acquisition, acquisitionNumber_);
            report_.CountRecalled();
            return;
        }
    } else if (found == buffers_.end()) {
        Fail("a buffer was delivered that is not announced: " + Hex(reinterpret_cast<uintptr_t>(hBuffer)));
        return;
    } else if (!found->second.queued) {
        Fail("a buffer was delivered that was not queued (delivered twice)");
        return;
    }
    Buffer &buffer = found->second;
    buffer.queued = false;
    if (record.pUserPointer != buffer.memory.get())
        Fail("a delivered buffer's private pointer is not the one announced");
    if (acquisitionNumber_ != start.acquisition)
        MarkUnattributed(start.acquisition, acquisitionNumber_);
    else
        WatchBacklog();

    if (BufferNumber(hBuffer, BUFFER_INFO_IS_INCOMPLETE) & 0xFF) {
        if (!unfilledDeliveriesAllowed_)
            Fail("an incomplete buffer was delivered");
        report_.CountUnfilled();
    } else {
        CheckFrame(hBuffer, buffer, start, state);
    }
    QueueBuffer(hBuffer, buffer);
}

// A frame is dropped for lack of a buffer only when every buffer the consumer
// queued waits for delivery or is held by a streaming thread; the oldest of
// those is then fetched with at least (buffers - 2 * threads) still waiting,
// or they all still wait when acquisition stops. Below that, every buffer was
// always back in time.
void CameraSoak::WatchBacklog()
{
    Acquisition *acquisition = CurrentAcquisition();
    if (acquisition == nullptr)
        return;
    const uint64_t waiting = StreamNumber(STREAM_INFO_NUM_AWAIT_DELIVERY);
    if (waiting + 2 * streamingThreads_ >= buffers_.size())
        acquisition->disturbed = true;
}

const ImageConfig *CameraSoak::AcquisitionConfigSince(uint64_t first, uint32_t width, uint32_t height,
                                                      uint32_t pixelFormat) const
{
    for (auto it = acquisitions_.lower_bound(first); it != acquisitions_.end(); ++it) {
        const ImageConfig &config = it->second.config;
        if (config.width == width && config.height == height && config.pixelFormat == pixelFormat)
            return &config;
    }
    return nullptr;
}

void CameraSoak::CheckFrame(BUFFER_HANDLE hBuffer, const Buffer &buffer, const WaitStart &start,
                            StreamingThreadState &state)
{
    const uint64_t frameID = BufferNumber(hBuffer, BUFFER_INFO_FRAMEID);
    const uint64_t filled = BufferNumber(hBuffer, BUFFER_INFO_SIZE_FILLED);
    const auto width = static_cast<uint32_t>(BufferNumber(hBuffer, BUFFER_INFO_WIDTH));
    const auto height = static_cast<uint32_t>(BufferNumber(hBuffer, BUFFER_INFO_HEIGHT));
    const auto pixelFormat = static_cast<uint32_t>(BufferNumber(hBuffer, BUFFER_INFO_PIXELFORMAT));
    const auto *base = reinterpret_cast<const uint8_t *>(BufferNumber(hBuffer, BUFFER_INFO_BASE));
    report_.CountDelivered();
    const std::string frame =
        "frame " + std::to_string(frameID) + " of acquisition " + std::to_string(acquisitionNumber_) + ": ";
    if (buffer.memory != nullptr && base != buffer.memory.get())
        Fail(frame + "the buffer's base is not the memory announced");
    // The size filled is the bytes of the image, its payload, however large
    // the buffer.
    const ImageConfig *config = AcquisitionConfigSince(start.acquisition, width, height, pixelFormat);
    if (config == nullptr || filled != config->Payload() || config->Payload() > buffer.size) {
        Fail(frame + std::to_string(width) + "x" + std::to_string(height) + " " + Hex(pixelFormat) + ", " +
             std::to_string(filled) + " bytes filled in a buffer of " + std::to_string(buffer.size) +
             "; the camera is set to " + Describe(config_));
        return;
    }
    // The simulated camera numbers its frames from 0 at each start of
    // capture: frame ID n holds its frame n - 1 until a flush restarts the
    // capture, and after that some whole frame of the camera's.
    const uint64_t payload = config->Payload();
    const sim::FrameFormat format = camera_frames::SimulatedFrameFormat(width, height, pixelFormat);
    const std::optional<uint32_t> sent = base == nullptr ? std::nullopt : sim::ReadFrameNumber(base, payload, format);
    const auto found = acquisitions_.find(start.acquisition);
    const bool restarted = found != acquisitions_.end() && found->second.captureRestarted;
    const std::optional<uint32_t> expected =
        restarted ? sent : std::optional<uint32_t>(static_cast<uint32_t>(frameID - 1));
    if (frameID == 0 || frameID > UINT32_MAX || base == nullptr || !expected ||
        !sim::MatchesFrame(base, payload, format, *expected)) {
        Fail(frame + "the content is not the frame the camera sent for it (it holds " +
             (sent ? "frame " + std::to_string(*sent + 1uLL) : std::string("no frame number")) + ")");
        return;
    }
    Acquisition *acquisition = CurrentAcquisition();
    if (acquisitionNumber_ != start.acquisition || acquisition == nullptr)
        return; // which acquisition it came from is not known
    if (!acquisition->frameIDs.insert(frameID).second)
        Fail(frame + "delivered twice");
    acquisition->highestFrameID = std::max(acquisition->highestFrameID, frameID);
    if (state.generation == generation_ && state.acquisition == acquisitionNumber_ && frameID <= state.lastFrameID)
        Fail(frame + "delivered after frame " + std::to_string(state.lastFrameID) + " to the same thread");
    state = {generation_, acquisitionNumber_, frameID};
}

// ---- Tallies -------------------------------------------------------------------------

void CameraSoak::TallySettledAcquisitions(bool all)
{
    uint64_t oldestWaiting = UINT64_MAX;
    for (const std::optional<uint64_t> &since : waitingSince_)
        if (since)
            oldestWaiting = std::min(oldestWaiting, *since);
    for (auto it = acquisitions_.begin(); it != acquisitions_.end();) {
        // The current acquisition and any a streaming thread may still
        // receive a frame of stay.
        if (!all && (it->first == acquisitionNumber_ || it->first >= oldestWaiting))
            break;
        Tally(it->first, it->second);
        it = acquisitions_.erase(it);
    }
}

void CameraSoak::Tally(uint64_t number, const Acquisition &acquisition)
{
    AcquisitionTally tally;
    tally.delivered = acquisition.frameIDs.size();
    tally.missing = acquisition.highestFrameID - acquisition.frameIDs.size();
    tally.underrun = acquisition.underrun.value_or(0);
    tally.buffersStayedQueued = !acquisition.disturbed && !acquisition.unattributed;
    if (!report_.AddAcquisition(tally))
        return;
    std::string missingIDs;
    uint64_t expected = 1;
    for (uint64_t frameID : acquisition.frameIDs) {
        for (; expected < frameID && missingIDs.size() < 80; ++expected)
            missingIDs += " " + std::to_string(expected);
        expected = frameID + 1;
    }
    Fail("acquisition " + std::to_string(number) +
         " lost frames while buffers were queued: " + std::to_string(tally.missing) + " frame IDs missing (" +
         missingIDs + " ), underrun count " + std::to_string(tally.underrun));
}

} // namespace soak
