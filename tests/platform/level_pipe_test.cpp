#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "platform/level_pipe.h"

namespace {

// Bytes lying in the pipe.
int pendingBytes(const platform::LevelPipe &pipe)
{
    int bytes = -1;
    return ::ioctl(pipe.readFd(), FIONREAD, &bytes) == 0 ? bytes : -1;
}

TEST(LevelPipe, HoldsOneByteWhileSignalled)
{
    platform::LevelPipe pipe = platform::LevelPipe::create();
    ASSERT_TRUE(pipe.isValid());
    EXPECT_FALSE(pipe.isSignalled());
    EXPECT_TRUE(pipe.signal());
    EXPECT_TRUE(pipe.signal());
    EXPECT_TRUE(pipe.isSignalled());
    EXPECT_EQ(pendingBytes(pipe), 1);
    pipe.clear();
    EXPECT_FALSE(pipe.isSignalled());
    pipe.clear(); // never blocks on an empty pipe
    EXPECT_EQ(pendingBytes(pipe), 0);
}

TEST(LevelPipe, TheReadEndIsNonBlockingAndNeitherIsInherited)
{
    platform::LevelPipe pipe = platform::LevelPipe::create();
    platform::LevelPipe copy = pipe.duplicate();
    for (const platform::LevelPipe *each : {&pipe, &copy}) {
        ASSERT_TRUE(each->isValid());
        EXPECT_EQ(::fcntl(each->readFd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(::fcntl(each->readFd(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    }
}

TEST(LevelPipe, ADuplicateSharesTheLevelAndOutlivesTheOriginal)
{
    platform::LevelPipe copy;
    {
        platform::LevelPipe pipe = platform::LevelPipe::create();
        copy = pipe.duplicate();
        ASSERT_TRUE(copy.isValid());
        EXPECT_NE(copy.readFd(), pipe.readFd());
        pipe.signal();
        EXPECT_TRUE(copy.isSignalled());
        copy.clear();
        EXPECT_FALSE(pipe.isSignalled());
        pipe.signal();
    }
    EXPECT_TRUE(copy.isSignalled()) << "the level stays after the original is gone";
    copy.clear();
    EXPECT_TRUE(copy.signal());
    EXPECT_EQ(pendingBytes(copy), 1);
}

TEST(LevelPipe, SignalAndClearOnTwoThreadsKeepTheLevelWithTheByte)
{
    platform::LevelPipe pipe = platform::LevelPipe::create();
    ASSERT_TRUE(pipe.isValid());
    platform::LevelPipe copy = pipe.duplicate();
    std::atomic<bool> stop{false};
    std::thread signaller([&] {
        while (!stop)
            pipe.signal();
    });
    for (int round = 0; round < 20000; ++round)
        copy.clear();
    stop = true;
    signaller.join();
    EXPECT_EQ(pendingBytes(pipe), pipe.isSignalled() ? 1 : 0);
    pipe.clear();
    EXPECT_EQ(pendingBytes(pipe), 0);
    EXPECT_FALSE(copy.isSignalled());
}

TEST(LevelPipe, ASignalWakesAWaiterOnAnotherThread)
{
    platform::LevelPipe pipe = platform::LevelPipe::create();
    ASSERT_TRUE(pipe.isValid());
    std::atomic<bool> sawLevel{false};
    std::thread waiter([&] {
        pollfd entry{pipe.readFd(), POLLIN, 0};
        if (::poll(&entry, 1, -1) == 1)
            sawLevel = pipe.isSignalled();
    });
    pipe.signal();
    waiter.join();
    EXPECT_TRUE(sawLevel) << "a waiter woken by the byte finds the level raised";
}

TEST(LevelPipe, WithoutAPipeEveryOperationDoesNothing)
{
    platform::LevelPipe none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.readFd(), -1);
    errno = 0;
    EXPECT_FALSE(none.signal());
    EXPECT_EQ(errno, EBADF);
    none.clear();
    EXPECT_FALSE(none.isSignalled());
    EXPECT_FALSE(none.duplicate().isValid());
}

} // namespace
