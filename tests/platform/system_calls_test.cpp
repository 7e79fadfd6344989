#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/real_os.h"
#include "platform/system_calls.h"
#include "platform/unique_fd.h"
#include "tests/platform/interrupting_calls.h"

namespace {

using platform_testing::InterruptingCalls;
using Call = InterruptingCalls::Call;
using Fd = platform::UniqueFd<platform::CloseDirectly>;

struct Pipe {
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            readEnd.reset(ends[0]);
            writeEnd.reset(ends[1]);
        }
    }
    Fd readEnd;
    Fd writeEnd;
};

TEST(RealOs, InterruptedCallsAreMadeAgain)
{
    char directory[] = "/tmp/platform-test-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string file = std::string(directory) + "/soc_id";
    std::ofstream(file) << "i.MX8MP\n";
    Pipe pipe;
    ASSERT_TRUE(pipe.readEnd);

    const std::pair<const char *, Call> cases[] = {{"open", Call::open}, {"ioctl", Call::ioctl}, {"read", Call::read}};
    for (const auto &[name, interrupted] : cases) {
        SCOPED_TRACE(name);
        InterruptingCalls calls;
        platform::RealOs os(calls);
        calls.interrupt(interrupted, 3);
        EXPECT_TRUE(Fd(os.open(file, O_RDONLY)));
        int pending = -1;
        EXPECT_EQ(os.ioctl(pipe.readEnd.get(), FIONREAD, &pending), 0);
        EXPECT_EQ(pending, 0);
        EXPECT_EQ(os.readFile(file, 100), "i.MX8MP\n");
        EXPECT_EQ(calls.interruptionsLeft(interrupted), 0);
    }
    std::system(("rm -rf " + std::string(directory)).c_str());
}

TEST(DescriptorHelpers, ReadsAndWritesResumeAfterInterruptionsAndPartialWrites)
{
    Pipe pipe;
    ASSERT_TRUE(pipe.readEnd);
    InterruptingCalls calls;
    calls.writeLimit = 3;
    calls.interrupt(Call::write, 2);
    const std::string line = "a line longer than one write\n";
    ASSERT_TRUE(platform::writeAll(pipe.writeEnd.get(), line.data(), line.size(), calls));
    EXPECT_EQ(calls.interruptionsLeft(Call::write), 0);

    calls.interrupt(Call::read, 2);
    std::string back(line.size(), '\0');
    EXPECT_EQ(platform::readRetrying(pipe.readEnd.get(), back.data(), back.size(), calls),
              static_cast<ssize_t>(line.size()));
    EXPECT_EQ(back, line);

    errno = 0;
    EXPECT_FALSE(platform::writeAll(pipe.readEnd.get(), line.data(), line.size(), calls));
    EXPECT_EQ(errno, EBADF) << "a write that fails for good ends it";
}

TEST(DescriptorHelpers, AnInterruptedTimedWaitResumesForTheTimeLeftOnly)
{
    Pipe pipe;
    ASSERT_TRUE(pipe.readEnd);
    pollfd waiting{pipe.readEnd.get(), POLLIN, 0};
    InterruptingCalls calls;
    calls.interrupt(Call::poll, 1, std::chrono::milliseconds(20));
    EXPECT_EQ(platform::pollRetrying(&waiting, 1, std::chrono::milliseconds(200), calls), 0);
    ASSERT_GE(calls.pollTimeouts.size(), 2u);
    EXPECT_EQ(calls.pollTimeouts[0], 200);
    EXPECT_LT(calls.pollTimeouts[1], calls.pollTimeouts[0]) << "the interrupted part is not waited again";
}

TEST(DescriptorHelpers, AnInterruptedWaitWithoutLimitStaysWithoutLimit)
{
    Pipe pipe;
    ASSERT_TRUE(pipe.readEnd);
    ASSERT_EQ(::write(pipe.writeEnd.get(), "x", 1), 1);
    pollfd waiting{pipe.readEnd.get(), POLLIN, 0};
    InterruptingCalls calls;
    calls.interrupt(Call::poll, 2);
    EXPECT_EQ(platform::pollRetrying(&waiting, 1, platform::kWaitWithoutLimit, calls), 1);
    EXPECT_EQ(calls.pollTimeouts, (std::vector<int>{-1, -1, -1}));
    EXPECT_NE(waiting.revents & POLLIN, 0);
}

TEST(DescriptorHelpers, AnInterruptedSleepGoesOnForTheTimeLeft)
{
    InterruptingCalls calls;
    calls.interrupt(Call::nanosleep, 2);
    platform::sleepFor(std::chrono::milliseconds(4), calls);
    EXPECT_EQ(calls.sleepDurations, (std::vector<long long>{4000000, 2000000, 1000000}));
    EXPECT_EQ(calls.interruptionsLeft(Call::nanosleep), 0);
}

} // namespace
