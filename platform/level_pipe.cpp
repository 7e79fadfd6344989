#include "platform/level_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <thread>

#include "platform/system_calls.h"

namespace platform {
namespace {

bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

LevelPipe LevelPipe::create()
{
    std::shared_ptr<SharedLevel> level(new (std::nothrow) SharedLevel(Level::kLow));
    if (!level) {
        errno = ENOMEM;
        return {};
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    End readEnd(ends[0]);
    End writeEnd(ends[1]);
    if (!setNonBlocking(readEnd.get())) {
        const int error = errno;
        readEnd.reset();
        writeEnd.reset();
        errno = error;
        return {};
    }
    return LevelPipe(std::move(readEnd), std::move(writeEnd), std::move(level));
}

bool LevelPipe::signal()
{
    if (!isValid()) {
        errno = EBADF;
        return false;
    }
    Level expected = Level::kLow;
    // Raised, or being raised by another call, already.
    if (!level_->compare_exchange_strong(expected, Level::kRaising, std::memory_order_acq_rel))
        return true;
    const char byte = 1;
    if (writeAll(writeEnd_.get(), &byte, 1)) {
        level_->store(Level::kHigh, std::memory_order_release);
        return true;
    }
    const int error = errno;
    level_->store(Level::kLow, std::memory_order_release);
    errno = error;
    return false;
}

void LevelPipe::clear()
{
    if (!isValid())
        return;
    for (;;) {
        Level expected = Level::kHigh;
        if (level_->compare_exchange_strong(expected, Level::kLow, std::memory_order_acq_rel)) {
            // The byte went in before the level was high: it is there.
            char byte;
            readRetrying(readEnd_.get(), &byte, 1);
            return;
        }
        if (expected == Level::kLow)
            return;
        // A signal() is writing the byte right now: it is done within a
        // system call.
        std::this_thread::yield();
    }
}

bool LevelPipe::isSignalled() const
{
    return isValid() && level_->load(std::memory_order_acquire) != Level::kLow;
}

LevelPipe LevelPipe::duplicate() const
{
    if (!isValid())
        return {};
    End readEnd(::fcntl(readEnd_.get(), F_DUPFD_CLOEXEC, 0));
    End writeEnd(::fcntl(writeEnd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!readEnd || !writeEnd)
        return {};
    return LevelPipe(std::move(readEnd), std::move(writeEnd), level_);
}

} // namespace platform
