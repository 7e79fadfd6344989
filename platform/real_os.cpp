/*
 * Implements the Os seam over the real system and holds the process-wide pointer to the active Os.
 * RealOs sends open, ioctl and readFile's reads through its SystemCalls, retried on EINTR. os()
 * reads an atomic pointer that starts at realOs(); ScopedOs swaps it for its lifetime, and
 * installOs replaces it for good.
 */
#include "platform/real_os.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

#include "platform/never_destroyed.h"
#include "platform/unique_fd.h"

namespace platform {

int RealOs::open(const std::string &path, int flags)
{
    // O_CLOEXEC is added to whatever flags the caller passes.
    return retryInterrupted([&] { return calls_.open(path.c_str(), flags | O_CLOEXEC); });
}

int RealOs::close(int fd)
{
    // Never repeated: the descriptor is gone even when close reports EINTR.
    return ::close(fd);
}

int RealOs::ioctl(int fd, unsigned long request, void *argument)
{
    return retryInterrupted([&] { return calls_.ioctl(fd, request, argument); });
}

void *RealOs::mmap(std::size_t length, int protection, int flags, int fd, off_t offset)
{
    return ::mmap(nullptr, length, protection, flags, fd, offset);
}

int RealOs::munmap(void *address, std::size_t length)
{
    return ::munmap(address, length);
}

int RealOs::stat(const std::string &path, struct stat &result)
{
    return ::stat(path.c_str(), &result);
}

std::optional<std::string> RealOs::readFile(const std::string &path, std::size_t maxBytes)
{
    UniqueFd<CloseDirectly> fd(open(path, O_RDONLY));
    if (!fd)
        return std::nullopt;
    std::string contents;
    char chunk[4096];
    // Reads at most 4096 bytes a turn and never past maxBytes. With maxBytes 5000, a long file
    // gives 4096 then 904 bytes. End of file stops sooner, and a failed read drops everything read
    // so far.
    while (contents.size() < maxBytes) {
        std::size_t wanted = std::min(sizeof(chunk), maxBytes - contents.size());
        ssize_t got = readRetrying(fd.get(), chunk, wanted, calls_);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        contents.append(chunk, static_cast<std::size_t>(got));
    }
    return contents;
}

std::vector<std::string> RealOs::glob(const std::string &pattern)
{
    glob_t matches{};
    std::vector<std::string> paths;
    int outcome = ::glob(pattern.c_str(), 0, nullptr, &matches);
    // Only running out of memory throws; no match, or an unreadable directory, gives an empty
    // list. Flags 0 keep glob's sorted order.
    if (outcome == GLOB_NOSPACE) {
        globfree(&matches);
        throw std::bad_alloc();
    }
    if (outcome == 0) {
        for (std::size_t i = 0; i < matches.gl_pathc; ++i)
            paths.emplace_back(matches.gl_pathv[i]);
    }
    globfree(&matches);
    return paths;
}

namespace {

std::atomic<Os *> &currentOs()
{
    // Initialised on first use, with realOs() built first; later calls see whatever ScopedOs or
    // installOs stored.
    static std::atomic<Os *> current{&realOs()};
    return current;
}

} // namespace

// Never destroyed: the library's threads, and the teardown of modules the
// consumer left open, may still reach it while the exit handlers of the
// process destroy statics.
Os &realOs()
{
    static NeverDestroyed<RealOs> instance;
    return instance.get();
}

Os &os()
{
    return *currentOs().load(std::memory_order_acquire);
}

// exchange returns the Os that was in place, so nested ScopedOs objects restore in reverse order.
ScopedOs::ScopedOs(Os &replacement) : previous_(currentOs().exchange(&replacement)) {}

ScopedOs::~ScopedOs()
{
    currentOs().store(previous_);
}

void installOs(Os &replacement)
{
    currentOs().store(&replacement);
}

void CloseThroughOs::close(int fd)
{
    os().close(fd);
}

void CloseDirectly::close(int fd)
{
    ::close(fd);
}

} // namespace platform
