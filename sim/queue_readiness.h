#pragma once

#include <time.h>

#include "platform/unique_fd.h"

namespace sim {

// What poll() and select() report on the descriptors of a simulated capture
// node, as on a videobuf2 queue: while the queue streams, its owner's
// descriptor is readable exactly while a completed buffer waits; while it
// does not stream (and on every other descriptor) they report an error at
// once (POLLERR; select marks the descriptor readable).
//
// A descriptor keeps its number and is switched between two open files: a
// timer that the node arms, readable once it has fired, and the write end of
// a pipe whose read end is closed, which always polls as an error. The node
// touches only its own timer, never the user's descriptor. A timer lets the
// node announce a frame for the moment its transfer ends, as a capture
// interrupt does, instead of waking the waiter from its own frame thread.
class QueueReadiness {
public:
    QueueReadiness();

    // A new descriptor of the node; it reports an error until it streams.
    int newDescriptor() const;
    // The descriptor streams: readable while signalled.
    void stream(int fd) const;
    // The descriptor stops streaming: a wait on it ends with an error. A
    // thread blocked in poll() on it is woken.
    void stop(int fd) const;

    // A completed buffer waits (from `due` on, CLOCK_MONOTONIC), or none
    // does any more.
    void signal() const;
    void signalAt(const timespec &due) const;
    void clear() const;

private:
    platform::UniqueFd<platform::CloseDirectly> ready_;
    platform::UniqueFd<platform::CloseDirectly> error_;
};

} // namespace sim
