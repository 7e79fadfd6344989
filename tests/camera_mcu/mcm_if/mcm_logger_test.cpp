/*
 * Tests cover the McmIF logging tree: the level each logger name ends up with, what reaches the
 * message callback, and the version check that reports through the root logger. The fixture puts
 * the whole tree at Warning and installs a callback that appends each message to a vector guarded
 * by a mutex. TearDown swaps in a no-op callback and restores Warning, so no test inherits
 * another's levels. Tests read what was logged through Messages(), which copies the vector under
 * the lock.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "camera_mcu/mcm_if/mcm_logger.h"

namespace McmIF {
namespace {

// The order runs from most severe to most verbose. The tests rely on it: `level <=
// LoggerLevel::Warning` selects the first three, and LevelIs treats int(level) + 1 as the next
// more verbose level, with Debug last.
const LoggerLevel kLevels[] = {LoggerLevel::Critical, LoggerLevel::Error,   LoggerLevel::Warning,
                               LoggerLevel::Info,     LoggerLevel::Verbose, LoggerLevel::Debug};

// Every test starts from the state after load: the whole tree at Warning,
// messages collected here.
class McmLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The empty name reaches every logger in the tree, as the "" case below shows, so each
        // test starts at Warning whatever the previous one set.
        Logging::SetLoggerLevel("", LoggerLevel::Warning);
        // The lock lets a message logged on another thread be appended while a test copies the
        // vector. The message is moved in, not copied.
        Logging::SetCallback([this](LoggingMessage message) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(message));
        });
    }
    void TearDown() override
    {
        // The lambda installed in SetUp captures this, so it is replaced before the fixture is
        // destroyed.
        Logging::SetCallback([](LoggingMessage) {});
        Logging::SetLoggerLevel("", LoggerLevel::Warning);
    }

    // Returns a copy taken under the lock, so the test can inspect it while logging goes on.
    std::vector<LoggingMessage> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    // True only when level is the logger's exact threshold: enabled at level but not at the next
    // more verbose one. With the logger at Info, LevelIs(name, Info) holds because Verbose is off.
    // LevelIs(name, Warning) fails because Info is also on. Debug has no next level, so for Debug
    // only enablement is checked.
    static bool LevelIs(const std::string &name, LoggerLevel level)
    {
        // The name is relative to McmIF; the root has the empty name here.
        const auto logger = createLogger(name);
        return logger->isEnabled(level) &&
               (level == LoggerLevel::Debug || !logger->isEnabled(static_cast<LoggerLevel>(int(level) + 1)));
    }

    std::mutex mutex_;
    std::vector<LoggingMessage> messages_;
};

TEST_F(McmLoggerTest, EveryLoggerStartsAtWarning)
{
    for (const auto &logger : {createRootLogger(), createLogger("BusDevice::I2C"), createLogger("Fresh")}) {
        for (LoggerLevel level : kLevels) {
            EXPECT_EQ(logger->isEnabled(level), level <= LoggerLevel::Warning);
            logger->stream(level) << "message" << std::endl;
        }
    }
    // Three loggers each log at six levels, and only the three levels up to Warning pass, giving 3
    // × 3 = 9 messages.
    EXPECT_EQ(Messages().size(), 9u);
}

TEST_F(McmLoggerTest, MessagesCarryTheFullNameBelowMcmIF)
{
    // The stream formats 0x3c in decimal as 60. std::endl ends the message, and its newline is
    // absent from the captured text.
    createLogger("BusDevice::I2C")->stream(LoggerLevel::Error) << "nack at " << 0x3c << std::endl;
    createRootLogger()->stream(LoggerLevel::Critical) << "root" << std::endl;
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].level, LoggerLevel::Error);
    EXPECT_EQ(messages[0].loggerName, "McmIF::BusDevice::I2C");
    EXPECT_EQ(messages[0].text, "nack at 60");
    // Only the sign of the time stamp is checked, not its unit or source.
    EXPECT_GT(messages[0].timeStamp, 0);
    // The root's own name is McmIF with no trailing separator, and it matches GetRootLoggerName().
    EXPECT_EQ(messages[1].loggerName, "McmIF");
    EXPECT_EQ(Logging::GetRootLoggerName(), "McmIF");
}

TEST_F(McmLoggerTest, SetLoggerLevelSelectsByName)
{
    // Each case sets one name, then checks the exact level of several loggers. "McmIF", "McmIF::"
    // and "" all reach the whole tree. "McmIF::BusDevice::I2C" reaches only that subtree and
    // leaves the root and BusDevice at Warning. "BusDevice" works like "McmIF::BusDevice", and
    // "Mcm" is taken as a child name below the root.
    const struct {
        const char *setName;
        LoggerLevel level;
        std::vector<std::pair<const char *, LoggerLevel>> expected;
    } cases[] = {
        {"McmIF", LoggerLevel::Debug, {{"", LoggerLevel::Debug}, {"BusDevice::I2C", LoggerLevel::Debug}}},
        {"McmIF::", LoggerLevel::Error, {{"", LoggerLevel::Error}, {"BusDevice", LoggerLevel::Error}}},
        {"", LoggerLevel::Info, {{"", LoggerLevel::Info}, {"BusDevice::I2C", LoggerLevel::Info}}},
        {"McmIF::BusDevice::I2C",
         LoggerLevel::Info,
         {{"", LoggerLevel::Warning},
          {"BusDevice", LoggerLevel::Warning},
          {"BusDevice::I2C", LoggerLevel::Info},
          {"BusDevice::I2C::Below", LoggerLevel::Info}}},
        {"BusDevice",
         LoggerLevel::Verbose,
         {{"BusDevice", LoggerLevel::Verbose}, {"BusDevice::Adresses", LoggerLevel::Verbose}}},
        {"McmIF::BusDevice",
         LoggerLevel::Verbose,
         {{"BusDevice", LoggerLevel::Verbose}, {"BusDevice::Adresses", LoggerLevel::Verbose}}},
        // Seven characters go although the separator is missing.
        {"McmIFx::A", LoggerLevel::Debug, {{":A", LoggerLevel::Debug}, {"", LoggerLevel::Warning}}},
        {"Mcm", LoggerLevel::Error, {{"Mcm", LoggerLevel::Error}, {"", LoggerLevel::Warning}}},
    };
    for (const auto &testCase : cases) {
        // The deeper loggers exist before the level is set, so these cases check already created
        // loggers, unlike LevelSetBeforeTheLoggerIsUsedHolds.
        createLogger("BusDevice::I2C::Below");
        createLogger("BusDevice::Adresses");
        Logging::SetLoggerLevel(testCase.setName, testCase.level);
        for (const auto &[name, level] : testCase.expected)
            EXPECT_TRUE(LevelIs(name, level)) << testCase.setName << " -> " << name;
        // Without this reset, a level from one case would carry into the checks of the next.
        Logging::SetLoggerLevel("", LoggerLevel::Warning);
    }
}

TEST_F(McmLoggerTest, LevelSetBeforeTheLoggerIsUsedHolds)
{
    // The level is stored by name before any logger of that name is created. The logger, and a
    // child created later, both pick it up.
    Logging::SetLoggerLevel("McmIF::NotYetUsed", LoggerLevel::Debug);
    EXPECT_TRUE(createLogger("NotYetUsed")->isEnabled(LoggerLevel::Debug));
    EXPECT_TRUE(createLogger("NotYetUsed::Child")->isEnabled(LoggerLevel::Debug));
}

TEST_F(McmLoggerTest, HandleSetLevelReachesDescendantsOnly)
{
    auto bus = createLogger("Handle");
    auto child = createLogger("Handle::Child");
    // Setting the level through a handle reaches the child, where Error becomes disabled under
    // Critical. It leaves the root at Warning.
    bus->setLevel(LoggerLevel::Critical);
    EXPECT_FALSE(child->isEnabled(LoggerLevel::Error));
    EXPECT_TRUE(createRootLogger()->isEnabled(LoggerLevel::Warning));
}

TEST_F(McmLoggerTest, VersionCheck)
{
    // The cases show the rule: compatible only when the majors are equal and the connected minor
    // is at least the required one. For example, 2.0 against 2.3 passes, while 2.1 against 2.0 and
    // 2.0 against 3.0 fail. An incompatible pair logs exactly one Error on the root logger, and a
    // compatible one logs nothing.
    const struct {
        int requiredMajor, requiredMinor, connectedMajor, connectedMinor;
        bool compatible;
    } cases[] = {
        {2, 0, 2, 3, true},  {2, 0, 2, 0, true},  {1, 0, 1, 255, true}, {2, 0, 3, 0, false},
        {1, 1, 1, 0, false}, {2, 1, 2, 0, false}, {2, 0, 1, 4, false},  {-1, 0, -1, 0, true},
    };
    for (const auto &testCase : cases) {
        // Empties the capture so the count of one refers to this call alone.
        messages_.clear();
        EXPECT_EQ(IsMcmVersionCompatible(testCase.requiredMajor, testCase.requiredMinor, testCase.connectedMajor,
                                         testCase.connectedMinor),
                  testCase.compatible);
        const auto messages = Messages();
        if (testCase.compatible) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].level, LoggerLevel::Error);
        EXPECT_EQ(messages[0].loggerName, "McmIF");
        EXPECT_EQ(messages[0].text, "Version incompatible, need at least " + std::to_string(testCase.requiredMajor) +
                                        "." + std::to_string(testCase.requiredMinor) +
                                        ", connected: " + std::to_string(testCase.connectedMajor) + "." +
                                        std::to_string(testCase.connectedMinor));
    }
}

TEST_F(McmLoggerTest, VersionCheckPrintsDecimalWhateverTheStreamFlags)
{
    // Leaves std::hex set on the root's Error stream without ending a message. The expected
    // "11.12" rather than hex digits shows the version message does not inherit those flags.
    createRootLogger()->stream(LoggerLevel::Error) << std::hex;
    EXPECT_FALSE(IsMcmVersionCompatible(10, 0, 11, 12));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Version incompatible, need at least 10.0, connected: 11.12");
}

TEST_F(McmLoggerTest, VersionCheckIsSilentBelowError)
{
    // With McmIF at Critical, Error is disabled on the root. The check still returns false but
    // logs nothing.
    Logging::SetLoggerLevel("McmIF", LoggerLevel::Critical);
    EXPECT_FALSE(IsMcmVersionCompatible(2, 0, 3, 0));
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace McmIF
