#pragma once

#include <cstdint>

#include "gentl/framework/stream/i_stream_buffer.h"

class BufferQueue;

// A buffer that can sit in one of its stream's queues. The links are owned by
// BufferQueue; the index is the buffer's place in its stream's buffer table
// and never changes.
class CQueueableStreamBuffer : public IStreamBuffer {
public:
    explicit CQueueableStreamBuffer(uint64_t index) : index_(index) {}

    uint64_t Index() const { return index_; }
    // The queue the buffer is in, null when in none.
    const BufferQueue *Owner() const { return owner_; }

private:
    friend class BufferQueue;

    CQueueableStreamBuffer *next_ = nullptr;
    CQueueableStreamBuffer *previous_ = nullptr;
    BufferQueue *owner_ = nullptr;
    const uint64_t index_;
};
