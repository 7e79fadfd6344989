#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The calls through which the producer touches devices and system files.
// Production code reaches them through os(); the real implementation calls
// the operating system, the simulated board replaces it for tests and demo.
// Every call reports failure the POSIX way: -1 (or MAP_FAILED) with errno set.
// A call interrupted by a signal (EINTR) is made again here, close excepted.
class Os {
public:
    virtual ~Os() = default;

    virtual int open(const std::string &path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void *argument) = 0;
    virtual void *mmap(std::size_t length, int protection, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void *address, std::size_t length) = 0;
    virtual int stat(const std::string &path, struct stat &result) = 0;
    // Contents of a small file, at most maxBytes; nullopt when it cannot be read.
    virtual std::optional<std::string> readFile(const std::string &path, std::size_t maxBytes) = 0;
    // Paths matching a glob(3) pattern, sorted; empty when nothing matches or
    // the directories cannot be read. Throws std::bad_alloc when glob runs
    // out of memory.
    virtual std::vector<std::string> glob(const std::string &pattern) = 0;
};

// The process-wide seam; the real operating system unless replaced.
Os &os();

// The real operating system.
Os &realOs();

// Replaces the process-wide seam for the lifetime of the object (tests and
// the simulated board). Not thread-safe against concurrent device calls: set
// it up before any device work starts.
class ScopedOs {
public:
    explicit ScopedOs(Os &replacement);
    ~ScopedOs();
    ScopedOs(const ScopedOs &) = delete;
    ScopedOs &operator=(const ScopedOs &) = delete;

private:
    Os *previous_;
};

// Installs an implementation for the rest of the process (the simulated
// board's library twin).
void installOs(Os &replacement);

} // namespace platform
