#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/unique_fd.h"

namespace platform {

// A pipe used as a level signal: one byte lies in it while the signalled
// condition holds, none otherwise. Waiters poll readFd() for POLLIN. Both
// ends are close-on-exec and the read end is non-blocking, so clearing a
// pipe that is not signalled never blocks.
//
// The level is also kept in memory, shared with the duplicates, so that
// isSignalled() makes no system call and signal() and clear() touch the pipe
// only when the level changes. signal() may run on any thread at any time;
// callers serialise the calls of clear(). Nothing but these operations may
// read or write the pipe.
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
    // takes the byte out as soon as it is in, and lowers the level.
    enum class Level { kLow, kRaising, kHigh };
    struct Shared {
        std::atomic<Level> level{Level::kLow};
        // One signal() at a time raises the level; clear() never waits for it.
        std::mutex signalling;
    };

    LevelPipe(End readEnd, End writeEnd, std::shared_ptr<Shared> shared)
        : readEnd_(std::move(readEnd)), writeEnd_(std::move(writeEnd)), shared_(std::move(shared))
    {
    }

    End readEnd_;
    End writeEnd_;
    std::shared_ptr<Shared> shared_;
};

} // namespace platform
