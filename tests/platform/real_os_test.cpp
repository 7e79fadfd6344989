#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/os.h"
#include "platform/system_calls.h"
#include "platform/unique_fd.h"

namespace {

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/platform-test-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

TEST(RealOs, ReadsSmallFilesUpToTheLimit)
{
    TempDir dir;
    std::ofstream(dir.path() + "/soc_id") << "i.MX8MP\n";
    auto &os = platform::realOs();
    EXPECT_EQ(os.readFile(dir.path() + "/soc_id", 100), "i.MX8MP\n");
    EXPECT_EQ(os.readFile(dir.path() + "/soc_id", 3), "i.M");
    EXPECT_EQ(os.readFile(dir.path() + "/missing", 100), std::nullopt);
}

TEST(RealOs, GlobListsSortedMatchesAndNothingForNoMatch)
{
    TempDir dir;
    std::ofstream(dir.path() + "/video1");
    std::ofstream(dir.path() + "/video0");
    std::ofstream(dir.path() + "/media0");
    auto &os = platform::realOs();
    EXPECT_EQ(os.glob(dir.path() + "/video*"),
              (std::vector<std::string>{dir.path() + "/video0", dir.path() + "/video1"}));
    EXPECT_TRUE(os.glob(dir.path() + "/nothing*").empty());
}

// A /dev/videoN path that this machine does not have.
std::string missingVideoNode()
{
    struct stat status {};
    for (int number = 99; number < 1000; ++number) {
        std::string path = "/dev/video" + std::to_string(number);
        if (::stat(path.c_str(), &status) != 0 && errno == ENOENT)
            return path;
    }
    return {};
}

TEST(RealOs, AMissingVideoNodeCannotBeOpenedOrStatted)
{
    const std::string path = missingVideoNode();
    ASSERT_FALSE(path.empty());
    auto &os = platform::realOs();
    errno = 0;
    EXPECT_EQ(os.open(path, O_RDWR | O_NONBLOCK), -1);
    EXPECT_EQ(errno, ENOENT);
    struct stat status {};
    errno = 0;
    EXPECT_EQ(os.stat(path, status), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(os.glob(path).empty());
    EXPECT_EQ(os.readFile(path, 16), std::nullopt);
}

TEST(RealOs, OpenedDescriptorsAreCloseOnExec)
{
    TempDir dir;
    std::ofstream(dir.path() + "/node") << "x";
    auto &os = platform::realOs();
    platform::UniqueFd<platform::CloseThroughOs> fd(os.open(dir.path() + "/node", O_RDONLY));
    ASSERT_TRUE(fd);
    EXPECT_EQ(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

// A seam with no files; it counts the closes asked of it and makes them.
struct NoFiles : platform::Os {
    int open(const std::string &, int) override { return -1; }
    int close(int fd) override
    {
        ++closes;
        return ::close(fd);
    }
    int ioctl(int, unsigned long, void *) override { return -1; }
    void *mmap(std::size_t, int, int, int, off_t) override { return nullptr; }
    int munmap(void *, std::size_t) override { return 0; }
    int stat(const std::string &, struct stat &) override { return -1; }
    std::optional<std::string> readFile(const std::string &, std::size_t) override { return "replaced"; }
    std::vector<std::string> glob(const std::string &) override { return {}; }

    int closes = 0;
};

TEST(ScopedOs, ReplacesTheSeamForItsScope)
{
    NoFiles replacement;
    {
        platform::ScopedOs scope(replacement);
        EXPECT_EQ(platform::os().readFile("/etc/hostname", 10), "replaced");
    }
    EXPECT_EQ(&platform::os(), &platform::realOs());
}

TEST(UniqueFd, ClosesByItsPolicyAndReleasesOwnership)
{
    NoFiles seam;
    platform::ScopedOs scope(seam);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    {
        platform::UniqueFd<platform::CloseThroughOs> throughOs(ends[0]);
        platform::UniqueFd<platform::CloseDirectly> directly(ends[1]);
        EXPECT_TRUE(throughOs);
        EXPECT_TRUE(directly);
    }
    EXPECT_EQ(seam.closes, 1) << "only the descriptor of the seam is closed through it";
    EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1);
    EXPECT_EQ(::fcntl(ends[1], F_GETFD), -1);

    platform::UniqueFd<platform::CloseThroughOs> kept(::dup(STDERR_FILENO));
    int raw = kept.release();
    EXPECT_FALSE(kept);
    EXPECT_EQ(::close(raw), 0);
    EXPECT_EQ(seam.closes, 1);
}

// What the library's threads and its teardown reach through the seam: a
// thread may still call it while the exit handlers of a process that ends
// without closing the library destroy statics, and the teardown runs among
// those handlers. Both are modelled by an exit handler registered before the
// seam is first used, which runs after the destructors of statics made later.
void CallTheSeamAfterStaticsAreDestroyed()
{
    struct stat status {};
    const bool answered = platform::os().stat("/", status) == 0;
    timespec zero{};
    const bool slept = platform::realSystemCalls().nanosleep(&zero, nullptr) == 0;
    std::_Exit(answered && slept ? 0 : 1);
}

TEST(RealOs, OutlivesTheStaticsOfAnEndingProcess)
{
    // A fresh process, in which the statics are made in the order below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(CallTheSeamAfterStaticsAreDestroyed);
            struct stat status {};
            platform::os().stat("/", status);
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
