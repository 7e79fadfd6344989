#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "gentl/framework/i_enumeration_info.h"
#include "gentl/framework/stream/default_stream.h"
#include "gentl/framework/stream/default_stream_buffer.h"

// A data stream whose acquisition engine is the test itself: the hooks
// record their calls and answer the faults a test sets, buffers handed to
// the engine wait until the test fills them with Fill, and filled buffers
// signal a real pipe until the stream collects them. Fill may run on any
// thread; the stream takes the engine lock after its own mutex.
class RecordingStream : public CDefaultStream {
public:
    static constexpr uint64_t kPayloadSize = 256;

    struct Faults {
        int32_t prepare = GC_ERR_SUCCESS;
        int32_t start = GC_ERR_SUCCESS;
        int32_t stop = GC_ERR_SUCCESS;
        int32_t deregister = GC_ERR_SUCCESS;
    };

    struct HookCalls {
        int prepare = 0;
        int start = 0;
        int stop = 0;
        int abort = 0;
        int flushAcquiring = 0;
    };

    RecordingStream();

    void CreatePortInfo() override;

    // Fills up to `count` of the buffers handed to the engine, oldest first,
    // while the engine runs: each carries its frame number (counted from 1
    // over the stream's life) in its first payload bytes, its frame ID and
    // its timestamp. The number filled.
    uint64_t Fill(uint64_t count);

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
    void FillOne(CDefaultStreamBuffer &buffer);

    std::mutex engineMutex_;
    std::deque<CDefaultStreamBuffer *> pending_;
    std::deque<CDefaultStreamBuffer *> filled_;
    std::set<CQueueableStreamBuffer *> registered_;
    platform::LevelPipe wakePipe_;
    bool running_ = false;
    uint64_t frameCounter_ = 0;
    HookCalls calls_;
};

// Reads a stream's or a buffer's unsigned reply of any width.
uint64_t ReadNumber(int32_t status, const void *value, size_t size);
