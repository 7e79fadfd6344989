#pragma once

#include <cstdint>

#include "gentl/framework/stream/default_stream_buffer.h"

// The producer's buffer module: a framework buffer that also remembers the
// stream grabber's identifier of it. Buffers never carry chunk data.
class StreamBuffer final : public CDefaultStreamBuffer {
public:
    // The identifier of a buffer the grabber does not know.
    static constexpr uint64_t kNotRegistered = 0;

    StreamBuffer(uint64_t index, void *hParentStream);
    // Releases the memory the producer allocated and the buffer's handle.
    ~StreamBuffer() override;

    // No chunks: a count of 0, or -1006 for a buffer without complete data.
    int32_t GetChunkData(SINGLE_CHUNK_DATA *pChunkData, size_t *piNumChunks) override;

    uint64_t GrabberId() const { return grabberId_; }
    void SetGrabberId(uint64_t id) { grabberId_ = id; }
    bool IsRegistered() const { return grabberId_ != kNotRegistered; }

private:
    uint64_t grabberId_ = kNotRegistered;
};
