#pragma once

#include <cstdint>
#include <memory>

#include "gentl/framework/stream/queueable_stream_buffer.h"
#include "platform/level_pipe.h"

// An intrusive doubly linked list of buffers, oldest first. A buffer is in at
// most one queue; pushing it moves it out of the queue it was in. The queue
// owns none of its buffers. With a self-pipe, the pipe's read end is readable
// exactly while the queue is not empty, except while a SelfPipeHold is on it.
//
// No lock: the owning stream's mutex covers every call.
class BufferQueue {
public:
    // Keeps the self-pipe's level as it is while one locked call moves
    // buffers in and out of the queue, and sets it once from the queue's
    // state at the end: a buffer that comes and goes within the call never
    // touches the pipe. Only for a call during which no other thread can be
    // waiting on the pipe.
    class SelfPipeHold {
    public:
        explicit SelfPipeHold(BufferQueue &queue);
        SelfPipeHold(const SelfPipeHold &) = delete;
        SelfPipeHold &operator=(const SelfPipeHold &) = delete;
        ~SelfPipeHold();

    private:
        BufferQueue &queue_;
    };

    BufferQueue() = default;
    BufferQueue(const BufferQueue &) = delete;
    BufferQueue &operator=(const BufferQueue &) = delete;
    ~BufferQueue();

    void Push(CQueueableStreamBuffer *item);
    void Remove(CQueueableStreamBuffer *item);
    void RemoveAll();

    CQueueableStreamBuffer *Head() const { return head_; }
    uint64_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    bool Contains(const CQueueableStreamBuffer *item) const { return item->owner_ == this; }

    // Replaces the self-pipe by a new one, signalled at once when the queue
    // holds buffers. On failure the queue has no pipe and errno tells why.
    bool MakeSelfPipe();
    platform::LevelPipe *SelfPipe() { return pipe_.isValid() ? &pipe_ : nullptr; }

private:
    void Unlink(CQueueableStreamBuffer *item);
    void Append(CQueueableStreamBuffer *item);
    // Sets the self-pipe's level from the queue's state, unless held.
    void UpdateSelfPipe();

    uint64_t count_ = 0;
    CQueueableStreamBuffer *head_ = nullptr;
    CQueueableStreamBuffer *tail_ = nullptr;
    platform::LevelPipe pipe_;
    bool pipeHeld_ = false;
};
