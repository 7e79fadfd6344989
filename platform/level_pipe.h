#pragma once

#include "platform/unique_fd.h"

namespace platform {

// A pipe used as a level signal: one byte lies in it while the signalled
// condition holds, none otherwise. Waiters poll readFd() for POLLIN. Both
// ends are close-on-exec and the read end is non-blocking, so clearing a
// pipe that is not signalled never blocks. Callers serialise signal() and
// clear().
class LevelPipe {
public:
    // No pipe: not valid, and every operation does nothing.
    LevelPipe() = default;
    // A new pipe, not signalled; not valid when the system refuses one
    // (errno tells why).
    static LevelPipe create();

    bool isValid() const { return readEnd_.isValid() && writeEnd_.isValid(); }
    // -1 without a pipe.
    int readFd() const { return readEnd_.get(); }

    // Raises the level: writes one byte unless one is pending. False with
    // errno when that failed (EBADF without a pipe).
    bool signal();
    // Lowers the level: removes the pending byte, if any.
    void clear();
    bool isSignalled() const;

    // A second pipe object over duplicates of both ends, for a waiter that
    // may outlive this one; not valid when a duplicate cannot be made.
    LevelPipe duplicate() const;

private:
    using End = UniqueFd<CloseDirectly>;
    LevelPipe(End readEnd, End writeEnd) : readEnd_(std::move(readEnd)), writeEnd_(std::move(writeEnd)) {}

    // 1 when a byte is pending, 0 when not, -1 with errno when poll failed.
    int pending() const;

    End readEnd_;
    End writeEnd_;
};

} // namespace platform
