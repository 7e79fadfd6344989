#pragma once

#include <cstdint>

namespace V4lX {

// One buffer the consumer announced, shared by the registry and the queues.
// Its flags change only under the grabber's mutex.
struct UserBuffer {
    void *data;
    uint64_t size; // as announced
    uintptr_t userContext;
    uint64_t id;
    bool queued;  // waits in the input queue
    bool filling; // taken by the grab thread and not yet completed
    // Bytes the last frame wrote into it; the grab thread's while filling.
    uint64_t sizeFilled;

    // Neither waiting nor being written: may be queued or revoked.
    bool isIdle() const { return !queued && !filling; }
};

} // namespace V4lX
