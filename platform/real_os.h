#pragma once

#include "platform/os.h"
#include "platform/system_calls.h"

namespace platform {

// The seam over the operating system: realOs() is the one over the real
// system calls. Interrupted calls (EINTR) are made again here.
class RealOs final : public Os {
public:
    explicit RealOs(SystemCalls &calls = realSystemCalls()) : calls_(calls) {}

    int open(const std::string &path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *argument) override;
    void *mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override;
    int munmap(void *address, std::size_t length) override;
    int stat(const std::string &path, struct stat &result) override;
    std::optional<std::string> readFile(const std::string &path, std::size_t maxBytes) override;
    std::vector<std::string> glob(const std::string &pattern) override;

private:
    SystemCalls &calls_;
};

} // namespace platform
