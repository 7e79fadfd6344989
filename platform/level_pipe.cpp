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
    std::shared_ptr<Shared> shared(new (std::nothrow) Shared);
    if (!shared) {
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
    return LevelPipe(std::move(readEnd), std::move(writeEnd), std::move(shared));
}

bool LevelPipe::signal()
{
    if (!isValid()) {
        errno = EBADF;
        return false;
    }
    if (shared_->level.load(std::memory_order_acquire) != Level::kLow)
        return true;
    std::lock_guard<std::mutex> lock(shared_->signalling);
    Level expected = Level::kLow;
    if (!shared_->level.compare_exchange_strong(expected, Level::kRaising, std::memory_order_acq_rel))
        return true;
    const char byte = 1;
    const bool written = writeAll(writeEnd_.get(), &byte, 1);
    const int error = errno;
    // A clear() may have taken the byte out before the write returned: the
    // level is low then, and stays so.
    expected = Level::kRaising;
    shared_->level.compare_exchange_strong(expected, written ? Level::kHigh : Level::kLow, std::memory_order_acq_rel);
    errno = error;
    return written;
}

void LevelPipe::clear()
{
    if (!isValid())
        return;
    for (;;) {
        Level level = shared_->level.load(std::memory_order_acquire);
        if (level == Level::kLow)
            return;
        char byte;
        if (level == Level::kHigh) {
            // The byte went in before the level was high: it is there.
            if (shared_->level.compare_exchange_strong(level, Level::kLow, std::memory_order_acq_rel)) {
                readRetrying(readEnd_.get(), &byte, 1);
                return;
            }
            continue;
        }
        // A signal() is writing the byte. A waiter woken by it need not wait
        // for the write to return: once the byte is in, it may be taken.
        if (readRetrying(readEnd_.get(), &byte, 1) == 1) {
            shared_->level.store(Level::kLow, std::memory_order_release);
            return;
        }
        std::this_thread::yield();
    }
}

bool LevelPipe::isSignalled() const
{
    return isValid() && shared_->level.load(std::memory_order_acquire) != Level::kLow;
}

LevelPipe LevelPipe::duplicate() const
{
    if (!isValid())
        return {};
    End readEnd(::fcntl(readEnd_.get(), F_DUPFD_CLOEXEC, 0));
    End writeEnd(::fcntl(writeEnd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!readEnd || !writeEnd)
        return {};
    return LevelPipe(std::move(readEnd), std::move(writeEnd), shared_);
}

} // namespace platform
