#pragma once

#include <utility>

namespace platform {

// Owns one descriptor obtained through the seam and closes it through the
// seam. Move-only.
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
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Owns a descriptor of the process itself (pipes, eventfds): closed with
// close(2) directly, never through the seam.
class UniqueSystemFd {
public:
    UniqueSystemFd() = default;
    explicit UniqueSystemFd(int fd) : fd_(fd) {}
    UniqueSystemFd(UniqueSystemFd &&other) noexcept : fd_(other.release()) {}
    UniqueSystemFd &operator=(UniqueSystemFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueSystemFd(const UniqueSystemFd &) = delete;
    UniqueSystemFd &operator=(const UniqueSystemFd &) = delete;
    ~UniqueSystemFd() { reset(); }

    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    explicit operator bool() const { return isValid(); }

    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

} // namespace platform
