#pragma once

#include <utility>

namespace platform {

// How a UniqueFd closes its descriptor.
// A descriptor opened through the seam (os()): closed through the seam.
struct CloseThroughOs {
    static void close(int fd);
};
// A descriptor of the process itself (pipes, eventfds, exported buffers,
// files it writes): closed with close(2), never through the seam.
struct CloseDirectly {
    static void close(int fd);
};

// Owns one descriptor and closes it with ClosePolicy. Move-only.
template <typename ClosePolicy>
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    explicit operator bool() const { return isValid(); }

    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        int old = std::exchange(fd_, fd);
        if (old >= 0)
            ClosePolicy::close(old);
    }

private:
    int fd_ = -1;
};

} // namespace platform
