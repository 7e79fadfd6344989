/*
 * Tests check the McmIF logger tree once it is attached to a GenTLProducerLogging object, which
 * then sets McmIF levels from the LOGLEVEL and LOGSTREAM environment variables. The fixture builds
 * that object on a log file in a temporary directory and attaches the tree in its constructor,
 * before any Configure call. While attached, McmIF messages appear under the producer's name
 * prefix on the chosen stream. After the object is destroyed, they go to stderr under McmIF's own
 * root name. The destructor puts the tree back at Warning, because the tree is reached through
 * static functions and outlives each fixture.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "camera_mcu/mcm_if/mcm_logger.h"
#include "logging/gentl_producer_logging.h"
#include "logging/log_configuration.h"
#include "tests/logging/scoped_environment.h"
#include "tests/logging/temp_directory.h"

namespace McmIF {
namespace {

using GenTLProducer::GenTLProducerLogging;
using GenTLProducer::LogSink;

// The tree attached to a producer's logging object of its own.
class McmTreeTest : public ::testing::Test {
protected:
    McmTreeTest() { logging_->AttachLoggerTree(Logging::Tree()); }
    ~McmTreeTest() override { Logging::SetLoggerLevel("", LoggerLevel::Warning); }

    void Configure(std::optional<std::string> logLevel)
    {
        // The variables hold only for this call. std::nullopt stands for LOGLEVEL being unset.
        ScopedEnvironment levelVariable("LOGLEVEL", std::move(logLevel));
        ScopedEnvironment streamVariable("LOGSTREAM", "STDOUT");
        GenTLProducer::ConfigureLoggingFromEnvironment(*logging_);
    }

    static bool LevelIs(const std::string &name, LoggerLevel level)
    {
        const auto logger = createLogger(name);
        return logger->isEnabled(level) &&
               (level == LoggerLevel::Debug || !logger->isEnabled(static_cast<LoggerLevel>(int(level) + 1)));
    }

    TempDirectory directory_;
    // Held in an optional so a test can destroy the producer logging mid-test with reset() while
    // the McmIF tree lives on.
    std::optional<GenTLProducerLogging> logging_{std::in_place,
                                                 LogSink::Settings{directory_.File("log.txt"), 0, false, false}};
};

TEST_F(McmTreeTest, LevelsFromTheEnvironment)
{
    // Names in LOGLEVEL are below GenTLProducer, where the McmIF tree sits as
    // GenTLProducer::McmIF. A bare level applies to everything. A rule for another branch, such as
    // V4LX or Core, leaves McmIF at the bare level. A later "GenTLProducer=Error" gives McmIF
    // Error despite the earlier Core=Debug. "GenTLProducer::McmIF=Verbose" overrides the bare
    // Error.
    const struct {
        std::optional<std::string> value;
        std::map<std::string, LoggerLevel> levels; // name below McmIF
    } cases[] = {
        {std::nullopt, {{"", LoggerLevel::Warning}, {"BusDevice::I2C", LoggerLevel::Warning}}},
        {"debug", {{"BusDevice", LoggerLevel::Debug}}},
        {"Info;GenTLProducer::V4LX=Debug", {{"", LoggerLevel::Info}}},
        {"GenTLProducer::Core=Debug;GenTLProducer=Error",
         {{"", LoggerLevel::Error}, {"BusDevice::I2C", LoggerLevel::Error}}},
        {"GenTLProducer::=Info", {{"", LoggerLevel::Info}}},
        {"GenTLProducer::McmIF::BusDevice::I2C=Debug",
         {{"", LoggerLevel::Warning},
          {"BusDevice", LoggerLevel::Warning},
          {"BusDevice::I2C", LoggerLevel::Debug},
          {"BusDevice::I2C::Below", LoggerLevel::Debug}}},
        {"Error;GenTLProducer::McmIF=Verbose", {{"", LoggerLevel::Verbose}}},
    };
    for (const auto &testCase : cases) {
        const std::string shown = testCase.value.value_or("<unset>");
        Configure(testCase.value);
        for (const auto &[name, level] : testCase.levels)
            EXPECT_TRUE(LevelIs(name, level)) << shown << ": " << name;
    }
}

TEST_F(McmTreeTest, MessagesReachTheSinkUnderTheProducersRootUntilItIsGone)
{
    Configure(std::nullopt);
    const auto bus = createLogger("BusDevice::I2C");
    ::testing::internal::CaptureStdout();
    bus->stream(LoggerLevel::Error) << "bus" << std::endl;
    const std::string output = ::testing::internal::GetCapturedStdout();
    // While attached, the line names the logger by its full path under the producer root.
    EXPECT_NE(output.find(" GenTLProducer::McmIF::BusDevice::I2C] bus\n"), std::string::npos) << output;

    // Destroys the producer logging. The next message is written to stderr by the McmIF tree
    // itself, under the root name McmIF and with an escape sequence before the text.
    logging_.reset();
    ::testing::internal::CaptureStderr();
    createLogger("Late")->stream(LoggerLevel::Error) << "late mcm" << std::endl;
    const std::string late = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(late.find(" McmIF::Late] \033[0;39mlate mcm\n"), std::string::npos) << late;
}

} // namespace
} // namespace McmIF
