#pragma once

#include <atomic>
#include <memory>

#include "platform/unique_fd.h"

namespace platform {

// A pipe used as a level signal: one byte lies in it while the signalled
// condition holds, none otherwise. Waiters poll readFd() for POLLIN. Both
// ends are close-on-exec and the read end is non-blocking, so clearing a
// pipe that is not signalled never blocks.
//
// The level is also kept in memory, shared with the duplicates, so that
// isSignalled() makes no system call and signal() and clear() touch the pipe
// only when the level changes. signal() and clear() may run on different
// threads at once. Nothing but these operations may read or write the pipe.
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
    // True from the start of the signal() that writes the byte until a
    // clear() takes it out: a waiter woken by the byte finds the level raised
    // unless a clear() is lowering it.
    bool isSignalled() const;

    // A second pipe object over duplicates of both ends, for a waiter that
    // may outlive this one; not valid when a duplicate cannot be made.
    LevelPipe duplicate() const;

private:
    using End = UniqueFd<CloseDirectly>;

    // The level, shared by the duplicates. Raising while a signal() is
    // writing the byte: raised for isSignalled(), and a clear() meanwhile
    // waits for the byte to be in before it takes it out.
    enum class Level { kLow, kRaising, kHigh };
    using SharedLevel = std::atomic<Level>;

    LevelPipe(End readEnd, End writeEnd, std::shared_ptr<SharedLevel> level)
        : readEnd_(std::move(readEnd)), writeEnd_(std::move(writeEnd)), level_(std::move(level))
    {
    }

    End readEnd_;
    End writeEnd_;
    std::shared_ptr<SharedLevel> level_;
};

} // namespace platform
