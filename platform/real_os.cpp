#include "platform/os.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

#include "platform/unique_fd.h"

namespace platform {
namespace {

class RealOs final : public Os {
public:
    int open(const std::string &path, int flags) override
    {
        int fd;
        do {
            fd = ::open(path.c_str(), flags | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }

    int close(int fd) override { return ::close(fd); }

    int ioctl(int fd, unsigned long request, void *argument) override
    {
        int result;
        do {
            result = ::ioctl(fd, request, argument);
        } while (result < 0 && errno == EINTR);
        return result;
    }

    void *mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override
    {
        return ::mmap(nullptr, length, protection, flags, fd, offset);
    }

    int munmap(void *address, std::size_t length) override { return ::munmap(address, length); }

    int stat(const std::string &path, struct stat &result) override { return ::stat(path.c_str(), &result); }

    std::optional<std::string> readFile(const std::string &path, std::size_t maxBytes) override
    {
        UniqueFd<CloseDirectly> fd(open(path, O_RDONLY));
        if (!fd)
            return std::nullopt;
        std::string contents;
        char chunk[4096];
        while (contents.size() < maxBytes) {
            std::size_t wanted = std::min(sizeof(chunk), maxBytes - contents.size());
            ssize_t got = ::read(fd.get(), chunk, wanted);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            contents.append(chunk, static_cast<std::size_t>(got));
        }
        return contents;
    }

    std::vector<std::string> glob(const std::string &pattern) override
    {
        glob_t matches{};
        std::vector<std::string> paths;
        int outcome = ::glob(pattern.c_str(), 0, nullptr, &matches);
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
};

std::atomic<Os *> &currentOs()
{
    static std::atomic<Os *> current{&realOs()};
    return current;
}

} // namespace

Os &realOs()
{
    static RealOs instance;
    return instance;
}

Os &os()
{
    return *currentOs().load(std::memory_order_acquire);
}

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
