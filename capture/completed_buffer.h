#pragma once

#include <cstdint>

#include "capture/v4lx_result.h"

namespace V4lX {

// A consumer buffer the grabber is done with.
struct CompletedBuffer {
    static constexpr uint64_t kNoFrameId = ~uint64_t{0};

    uint64_t frameId;   // kNoFrameId unless status is kSuccess
    uint64_t timestamp; // nanoseconds; 0 for a cancelled buffer
    uint32_t pixelFormat;
    uint32_t width;
    uint32_t height;
    uint32_t offsetX;
    uint32_t offsetY;
    uint64_t size; // bytes of the frame written into the buffer; 0 for a cancelled buffer
    uint64_t bufferId;
    void *data;
    uintptr_t userContext;
    V4lXResult status;
};

} // namespace V4lX
