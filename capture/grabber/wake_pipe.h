#pragma once

#include "platform/unique_fd.h"

namespace V4lX {

// A pipe used as a level signal: at most one byte is ever pending. Its read
// end is non-blocking.
class WakePipe {
public:
    // Without a pipe (the system refused one) the object is invalid and
    // every operation does nothing.
    WakePipe();

    bool isValid() const { return readEnd_.isValid() && writeEnd_.isValid(); }
    int readFd() const { return readEnd_.get(); }

    // Writes one byte unless one is pending.
    void signal();
    // Removes a pending byte, if any.
    void consume();
    bool isPending() const;

private:
    platform::UniqueFd<platform::CloseDirectly> readEnd_;
    platform::UniqueFd<platform::CloseDirectly> writeEnd_;
};

} // namespace V4lX
