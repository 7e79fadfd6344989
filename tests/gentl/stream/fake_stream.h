#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "gentl/framework/i_enumeration_info.h"
#include "gentl/framework/stream/default_stream.h"
#include "gentl/framework/stream/default_stream_buffer.h"

// The information record of a test stream: its ID, the TL type and the TL
// type's enumeration value.
class FakeStreamInfo : public IEnumerationInfo {
public:
    explicit FakeStreamInfo(std::string id) : id_(std::move(id)) {}

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    const char *GetID() override { return id_.c_str(); }
    std::shared_ptr<IEnumerationInfo> Clone() const override { return std::make_shared<FakeStreamInfo>(id_); }

private:
    std::string id_;
};

// A data stream over a fake acquisition engine: a real thread (started with
// the first acquisition) that fills
// every buffer handed to it with a pattern carrying the frame number and
// signals a real pipe, like a grab thread.
//
// Engine rules: the thread takes buffers only while running and fills them
// under the engine lock, so that a flush under that lock never meets a buffer
// in flight; the stream takes the engine lock after its own mutex.
class FakeStream : public CDefaultStream {
public:
    static constexpr uint64_t kPayloadSize = 256;

    struct Faults {
        int32_t prepare = GC_ERR_SUCCESS;
        int32_t start = GC_ERR_SUCCESS;
        int32_t stop = GC_ERR_SUCCESS;
        int32_t deregister = GC_ERR_SUCCESS;
    };

    // What the hooks saw, for the tests' checks.
    struct HookCalls {
        int prepare = 0;
        int start = 0;
        int stop = 0;
        int abort = 0;
        int flushAcquiring = 0;
    };

    explicit FakeStream(std::string id = "Stream0", void *hDevice = nullptr);
    ~FakeStream() override;

    void CreatePortInfo() override;

    // Keeps the engine from filling buffers until Resume, or lets it fill
    // `frames` more and then holds it.
    void Pause() { AllowFrames(0); }
    void Resume() { AllowFrames(kUnlimitedFrames); }
    void AllowFrames(uint64_t frames);
    // Waits until the engine has filled `count` buffers in all.
    bool WaitForFilled(uint64_t count);

    Faults faults;
    HookCalls Calls();
    uint64_t FilledCount();
    size_t RegisteredCount();
    bool EngineRunning();

    // Test access to the queues.
    using CDefaultStream::GetQueue;
    using CDefaultStream::MoveBuffers;

protected:
    std::shared_ptr<CQueueableStreamBuffer> CreateBuffer(uint64_t index) override;
    int32_t LowLevelPrepareAcquisition() override;
    int32_t LowLevelFlushAcquiring(uint32_t target) override;
    int32_t LowLevelStopAcquisition() override;
    int32_t LowLevelStartAcquisition() override;
    int32_t LowLevelAbortAcquisition() override;
    int32_t LowLevelRegisterBuffer(CQueueableStreamBuffer *buffer) override;
    int32_t LowLevelDeregisterBuffer(CQueueableStreamBuffer *buffer) override;
    int32_t LowLevelQueueBuffer(CQueueableStreamBuffer *buffer) override;
    platform::LevelPipe *GetNewBufferWaitHandle() override;
    int32_t LowLevelUpdateQueues() override;
    uint64_t LowLevelGetPayloadSize() override { return kPayloadSize; }

private:
    static constexpr uint64_t kUnlimitedFrames = ~0ull;

    void GrabLoop();
    void Fill(CDefaultStreamBuffer &buffer);

    std::mutex engineMutex_;
    std::condition_variable engineWake_;
    std::condition_variable filledChanged_;
    std::deque<CDefaultStreamBuffer *> pending_;
    std::deque<CDefaultStreamBuffer *> filled_;
    std::set<CQueueableStreamBuffer *> registered_;
    platform::LevelPipe wakePipe_;
    std::thread thread_;
    bool running_ = false;
    bool quit_ = false;
    uint64_t frameBudget_ = kUnlimitedFrames;
    uint64_t frameCounter_ = 0;
    HookCalls calls_;
};

// Reads a stream's or a buffer's unsigned reply of any width.
uint64_t ReadNumber(int32_t status, const void *value, size_t size);
