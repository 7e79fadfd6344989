#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <stdexcept>

#include "logging/logger.h"
#include "logging/message_format.h"
#include "message_recorder.h"

namespace vellog_0_1_2::vellog {
namespace {

class LoggingStreamTest : public ::testing::Test {
protected:
    void SetUp() override { logger_->SetCallback(recorder_.Callback()); }

    std::ostream &Warning() { return logger_->GetStream(LoggerLevel::Warning); }

    std::shared_ptr<Logger> logger_ = std::make_shared<Logger>("Parent", "Stream", LoggerLevel::Warning);
    MessageRecorder recorder_;
};

TEST_F(LoggingStreamTest, WhatReachesTheMessageText)
{
    const struct {
        const char *name;
        std::function<void(std::ostream &)> write;
        std::vector<std::string> texts;
    } cases[] = {
        {"text then endl", [](std::ostream &s) { s << "abc" << std::endl; }, {"abc"}},
        {"endl alone", [](std::ostream &s) { s << std::endl; }, {}},
        {"pending text joins the next message",
         [](std::ostream &s) {
             s << "a";
             s << "b" << std::endl;
         },
         {"ab"}},
        {"streamed newline stays", [](std::ostream &s) { s << "x\n"
                                                           << std::endl; }, {"x\n"}},
        {"single character inserted", [](std::ostream &s) { s << 'c' << std::endl; }, {"c"}},
        {"character written with put", [](std::ostream &s) { s.put('c') << std::endl; }, {"c"}},
        {"newline character then endl", [](std::ostream &s) { s << "x" << '\n'
                                                                << std::endl; }, {"x\n"}},
        {"padded text", [](std::ostream &s) { s << std::left << std::setw(4) << "ab" << '|' << std::endl; }, {"ab  |"}},
        {"flush emits too", [](std::ostream &s) { s << "f" << std::flush; }, {"f"}},
        {"numbers and padding",
         [](std::ostream &s) { s << std::setw(5) << 42 << ' ' << 1.5 << std::endl; },
         {"   42 1.5"}},
        {"two messages", [](std::ostream &s) { s << "one" << std::endl
                                                 << "two" << std::endl; }, {"one", "two"}},
    };
    for (const auto &testCase : cases) {
        auto logger = std::make_shared<Logger>("", "Case", LoggerLevel::Debug);
        MessageRecorder recorder;
        logger->SetCallback(recorder.Callback());
        testCase.write(logger->GetStream(LoggerLevel::Info));
        EXPECT_EQ(recorder.Texts(), testCase.texts) << testCase.name;
    }
}

TEST_F(LoggingStreamTest, MessageCarriesLevelNameAndSystemClockTime)
{
    const std::int64_t before = CurrentTimeStamp();
    logger_->GetStream(LoggerLevel::Error) << "failed" << std::endl;
    const std::int64_t after = CurrentTimeStamp();

    const auto messages = recorder_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, LoggerLevel::Error);
    EXPECT_EQ(messages[0].loggerName, "Parent::Stream");
    EXPECT_EQ(messages[0].text, "failed");
    EXPECT_GE(messages[0].timeStamp, before);
    EXPECT_LE(messages[0].timeStamp, after);
}

TEST_F(LoggingStreamTest, EachLevelKeepsItsOwnPendingText)
{
    Warning() << "warn ";
    logger_->GetStream(LoggerLevel::Error) << "error" << std::endl;
    Warning() << "done" << std::endl;
    EXPECT_EQ(recorder_.Texts(), (std::vector<std::string>{"error", "warn done"}));
}

TEST_F(LoggingStreamTest, FormatFlagsPersistBetweenMessages)
{
    Warning() << std::hex << 255 << std::endl;
    Warning() << 255 << std::dec << std::endl;
    Warning() << 255 << std::endl;
    EXPECT_EQ(recorder_.Texts(), (std::vector<std::string>{"ff", "ff", "255"}));
}

TEST_F(LoggingStreamTest, CallbackFailureMarksTheStreamBadInsteadOfThrowing)
{
    logger_->SetCallback([](LoggingMessage) { throw std::runtime_error("sink failed"); });
    std::ostream &stream = Warning();
    EXPECT_NO_THROW(stream << "lost" << std::endl);
    EXPECT_TRUE(stream.bad());

    auto other = std::make_shared<Logger>("", "Other", LoggerLevel::Warning);
    other->SetCallback(LoggingCallback());
    EXPECT_NO_THROW(other->GetStream(LoggerLevel::Error) << "lost" << std::endl);
    EXPECT_TRUE(other->GetStream(LoggerLevel::Error).bad());
}

TEST_F(LoggingStreamTest, DefaultCallbackWritesColouredEpochSecondsToStandardError)
{
    auto logger = std::make_shared<Logger>("GenTLProducer", "Core", LoggerLevel::Warning);
    ::testing::internal::CaptureStderr();
    logger->GetStream(LoggerLevel::Warning) << "hello" << std::endl;
    const std::string output = ::testing::internal::GetCapturedStderr();

    const std::string seconds = std::to_string(CurrentTimeStamp() / 1000000);
    EXPECT_EQ(output.rfind("\033[0;33m[Warn  ", 0), 0u) << output;
    EXPECT_NE(output.find(" GenTLProducer::Core] \033[0;39mhello\n"), std::string::npos) << output;
    // Seconds since the Unix epoch, six decimals; within a second of now.
    const std::size_t numberStart = std::string("\033[0;33m[Warn  ").size();
    const double shown = std::stod(output.substr(numberStart));
    EXPECT_NEAR(shown, std::stod(seconds), 2.0);
    EXPECT_EQ(output.find('.', numberStart) + 7, output.find(' ', numberStart));
}

TEST(MessageFormat, PrefixesOfEveryLevel)
{
    const struct {
        LoggerLevel level;
        const char *coloured;
        const char *plain;
    } cases[] = {
        {LoggerLevel::Critical, "\033[0;31m[Crit  1.500000 N] \033[0;39m", "[Crit  1.500000 N] "},
        {LoggerLevel::Error, "\033[0;31m[Error 1.500000 N] \033[0;39m", "[Error 1.500000 N] "},
        {LoggerLevel::Warning, "\033[0;33m[Warn  1.500000 N] \033[0;39m", "[Warn  1.500000 N] "},
        {LoggerLevel::Info, "[Info  1.500000 N] ", "[Info  1.500000 N] "},
        {LoggerLevel::Verbose, "\033[0;32m[Verbo 1.500000 N] \033[0;39m", "[Verbo 1.500000 N] "},
        {LoggerLevel::Debug, "\033[0;32m[Debug 1.500000 N] \033[0;39m", "[Debug 1.500000 N] "},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(FormatColouredMessage(testCase.level, "N", 1500000), testCase.coloured);
        EXPECT_EQ(FormatPlainMessage(testCase.level, "N", 1000000, 2500000), testCase.plain);
    }
}

TEST(MessageFormat, SecondsSinceStart)
{
    const struct {
        std::int64_t start;
        std::int64_t time;
        const char *seconds;
    } cases[] = {
        {0, 2500000, "2.500000"},        {1000, 1000, "0.000000"},  {0, 1, "0.000001"},
        {5000000, 3500000, "-1.500000"}, {0, -250000, "-0.250000"}, {0, 1765500000123456, "1765500000.123456"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(FormatPlainMessage(LoggerLevel::Error, "GenTLProducer::Core", testCase.start, testCase.time),
                  std::string("[Error ") + testCase.seconds + " GenTLProducer::Core] ");
    }
    EXPECT_EQ(FormatColouredMessage(LoggerLevel::Info, "X", -1500000), "[Info  -1.500000 X] ");
}

TEST(MessageFormat, UnknownLevelIsRejected)
{
    for (auto level : {static_cast<LoggerLevel>(-1), static_cast<LoggerLevel>(6)}) {
        try {
            FormatPlainMessage(level, "N", 0, 0);
            FAIL() << "no exception";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), "received unknown LoggerLevel");
        }
        EXPECT_THROW(FormatColouredMessage(level, "N", 0), std::invalid_argument);
    }
}

} // namespace
} // namespace vellog_0_1_2::vellog
