/*
 * Tests how the LOGLEVEL and LOGSTREAM environment variables are read. ParseLoggerConfiguration is
 * checked alone first: its default level, its ordered name=level entries, and the report it prints
 * to standard output for each rejected entry. ConfigureLoggingFromEnvironment is then applied to
 * the process-wide GenTLProducer tree and to an AttachedTree registered by the fixture. There, the
 * checks cover the levels each tree receives, the warning for names outside the producer root, and
 * the outputs chosen on the sink. Each ConfigurationTest gets its own GenTLProducerLogging and
 * temporary log file, while the producer tree itself is shared by every case.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "attached_tree.h"
#include "logging/gentl_producer_logging.h"
#include "logging/log_configuration.h"
#include "logging/logger.h"
#include "message_recorder.h"
#include "scoped_environment.h"
#include "temp_directory.h"

namespace GenTLProducer {
namespace {

namespace vellog = vellog_0_1_2::vellog;
using std::nullopt;
using vellog::LoggerLevel;

// Each rejected entry prints two lines: this prefix followed by the whole entry, then a line
// giving the reason.
const std::string kBadEntry = "Can not generate LoggerConfiguration from environment entry: ";
// For an unknown level, the reason line is this prefix followed by the level text exactly as
// written, trailing spaces included.
const std::string kBadLevel = "can not generate LoggerLevel from string: ";

TEST(ParseLoggerConfiguration, DefaultLevelEntriesAndReports)
{
    // The cases pin down the parser's rules. Level names ignore case but not spaces. A bare level
    // sets the default, and the last one wins ("Debug;Error" gives Error). An empty name also sets
    // the default. Repeated names are all kept, in order. A second '=' or an unknown level drops
    // only that entry, and the rest still apply.
    const struct {
        std::optional<std::string> value;
        LoggerLevel defaultLevel;
        std::vector<std::pair<std::string, LoggerLevel>> entries;
        std::string report;
    } cases[] = {
        {nullopt, LoggerLevel::Warning, {}, ""},
        {"", LoggerLevel::Warning, {}, kBadEntry + "\n" + kBadLevel + "\n"},
        {"debug", LoggerLevel::Debug, {}, ""},
        {"CRITICAL", LoggerLevel::Critical, {}, ""},
        {"vErBoSe", LoggerLevel::Verbose, {}, ""},
        {"Debug;Error", LoggerLevel::Error, {}, ""},
        {"=Debug", LoggerLevel::Debug, {}, ""},
        {"Info;GenTLProducer::V4LX=Debug", LoggerLevel::Info, {{"GenTLProducer::V4LX", LoggerLevel::Debug}}, ""},
        {"A=Info;B=error;A=Debug",
         LoggerLevel::Warning,
         {{"A", LoggerLevel::Info}, {"B", LoggerLevel::Error}, {"A", LoggerLevel::Debug}},
         ""},
        {"a=b=Debug", LoggerLevel::Warning, {}, kBadEntry + "a=b=Debug\nentry is not correct formatted\n"},
        {"Debug;", LoggerLevel::Debug, {}, kBadEntry + "\n" + kBadLevel + "\n"},
        {"Core=", LoggerLevel::Warning, {}, kBadEntry + "Core=\n" + kBadLevel + "\n"},
        {" Debug", LoggerLevel::Warning, {}, kBadEntry + " Debug\n" + kBadLevel + " Debug\n"},
        {"Core =Info ", LoggerLevel::Warning, {}, kBadEntry + "Core =Info \n" + kBadLevel + "Info \n"},
        {"Crit;Warn;Debugs",
         LoggerLevel::Warning,
         {},
         kBadEntry + "Crit\n" + kBadLevel + "Crit\n" + kBadEntry + "Warn\n" + kBadLevel + "Warn\n" + kBadEntry +
             "Debugs\n" + kBadLevel + "Debugs\n"},
        {"Info;x=y;Core=Debug",
         LoggerLevel::Info,
         {{"Core", LoggerLevel::Debug}},
         kBadEntry + "x=y\n" + kBadLevel + "y\n"},
    };
    for (const auto &testCase : cases) {
        const std::string shown = testCase.value.value_or("<unset>");
        // Capture starts after the variable is set and stops right after parsing, so the report
        // holds only what the parser printed.
        ScopedEnvironment logLevel("LOGLEVEL", testCase.value);
        ::testing::internal::CaptureStdout();
        const vellog::ParsedLoggerConfiguration parsed = vellog::ParseLoggerConfiguration("LOGLEVEL");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), testCase.report) << shown;
        EXPECT_EQ(parsed.defaultLevel, testCase.defaultLevel) << shown;
        std::vector<std::pair<std::string, LoggerLevel>> entries;
        // Entries are reduced to name and level pairs so they compare against the table in order,
        // duplicates included.
        for (const auto &entry : parsed.entries)
            entries.emplace_back(entry.loggerName, entry.level);
        EXPECT_EQ(entries, testCase.entries) << shown;
    }
}

// Applies the configuration to the process-wide logger tree and an attached
// one through a sink object of its own, so that the chosen outputs start
// afresh in every test.
class ConfigurationTest : public ::testing::Test {
protected:
    // The attached tree is registered before any Configure call, so every configuration in a test
    // also reaches it.
    ConfigurationTest() { logging_.AttachLoggerTree(attached_.Tree()); }

    // The variables hold these values only while ConfigureLoggingFromEnvironment runs; both
    // ScopedEnvironment objects go out of scope when Configure returns.
    void Configure(std::optional<std::string> logLevel, std::optional<std::string> logStream = nullopt)
    {
        ScopedEnvironment levelVariable("LOGLEVEL", std::move(logLevel));
        ScopedEnvironment streamVariable("LOGSTREAM", std::move(logStream));
        ConfigureLoggingFromEnvironment(logging_);
    }

    // Reads from the process-wide producer tree; an empty path gives the root, since
    // GetGenTLProducerChildLogger("") returns it.
    static LoggerLevel ProducerLevel(const std::string &path)
    {
        return vellog::GetGenTLProducerChildLogger(path)->GetLoggerLevel();
    }

    TempDirectory directory_;
    AttachedTree attached_;
    // The two false flags are the terminal flags that LogSinkTest sets, so the sink writes no
    // colour codes.
    GenTLProducerLogging logging_{LogSink::Settings{directory_.File("log.txt"), 0, false, false}};
};

TEST_F(ConfigurationTest, LevelsOfBothTrees)
{
    // Producer levels apply in entry order, so "GenTLProducer=Error" after
    // "GenTLProducer::Core=Debug" leaves Core at Error. The attached tree first receives the
    // default under an empty name. It then receives, in order, entries naming the producer root
    // (as an empty name) and entries whose path after "GenTLProducer::" starts with McmIF, McmIFoo
    // included. A name without the GenTLProducer prefix, such as "Core", changes neither tree.
    const struct {
        std::optional<std::string> value;
        std::map<std::string, LoggerLevel> producer; // path below the root
        // The levels handed to the attached tree, in order.
        std::vector<std::pair<std::string, LoggerLevel>> attached;
    } cases[] = {
        {nullopt,
         {{"", LoggerLevel::Warning}, {"Core", LoggerLevel::Warning}, {"V4LX::G2D", LoggerLevel::Warning}},
         {{"", LoggerLevel::Warning}}},
        {"debug", {{"", LoggerLevel::Debug}, {"CameraModule", LoggerLevel::Debug}}, {{"", LoggerLevel::Debug}}},
        {"Info;GenTLProducer::V4LX=Debug",
         {{"", LoggerLevel::Info},
          {"Core", LoggerLevel::Info},
          {"V4LX", LoggerLevel::Debug},
          {"V4LX::G2D", LoggerLevel::Debug}},
         {{"", LoggerLevel::Info}}},
        {"GenTLProducer::Core=Debug;GenTLProducer=Error",
         {{"", LoggerLevel::Error}, {"Core", LoggerLevel::Error}},
         {{"", LoggerLevel::Warning}, {"", LoggerLevel::Error}}},
        {"GenTLProducer::=Info", {{"", LoggerLevel::Info}}, {{"", LoggerLevel::Warning}, {"", LoggerLevel::Info}}},
        {"Core=Debug", {{"Core", LoggerLevel::Warning}}, {{"", LoggerLevel::Warning}}},
        {"GenTLProducer::McmIF::BusDevice::I2C=Debug",
         {{"", LoggerLevel::Warning}},
         {{"", LoggerLevel::Warning}, {"McmIF::BusDevice::I2C", LoggerLevel::Debug}}},
        {"Error;GenTLProducer::McmIF=Verbose",
         {{"", LoggerLevel::Error}},
         {{"", LoggerLevel::Error}, {"McmIF", LoggerLevel::Verbose}}},
        {"GenTLProducer::McmIFoo::A=Info", {}, {{"", LoggerLevel::Warning}, {"McmIFoo::A", LoggerLevel::Info}}},
        {"GenTLProducer::Foo=Debug",
         {{"Foo", LoggerLevel::Debug}, {"", LoggerLevel::Warning}},
         {{"", LoggerLevel::Warning}}},
    };
    // All cases share one producer tree and one attached_, whose TakeLevelsSet empties its record,
    // so each case sees only the levels its own Configure handed over.
    for (const auto &testCase : cases) {
        const std::string shown = testCase.value.value_or("<unset>");
        ::testing::internal::CaptureStderr(); // the namespace warning of "Core=Debug"
        Configure(testCase.value);
        ::testing::internal::GetCapturedStderr();
        for (const auto &[path, level] : testCase.producer)
            EXPECT_EQ(ProducerLevel(path), level) << shown << ": " << path;
        EXPECT_EQ(attached_.TakeLevelsSet(), testCase.attached) << shown;
    }
}

TEST_F(ConfigurationTest, NameOutsideTheRootIsReportedOnTheRootAndSkipped)
{
    MessageRecorder recorder;
    // The recorder replaces the root's callback, so the report is captured as a message instead of
    // being written out.
    vellog::GetGenTLProducerLogger()->SetCallback(recorder.Callback());
    // The misplaced entry comes first, yet the bare Info later in the same value still sets Core's
    // level.
    Configure("Core=Debug;Info");

    const auto messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, LoggerLevel::Warning);
    EXPECT_EQ(messages[0].loggerName, "GenTLProducer");
    // The report is a single Warning on the root logger itself, not on a logger named Core.
    EXPECT_EQ(messages[0].text, "You try to set the LogLevel of: Core but it is not in the namespace of this root "
                                "logger. We discard this LogLevel.");
    EXPECT_EQ(ProducerLevel("Core"), LoggerLevel::Info);
}

TEST_F(ConfigurationTest, NamespaceWarningIsSilentBelowWarning)
{
    MessageRecorder recorder;
    vellog::GetGenTLProducerLogger()->SetCallback(recorder.Callback());
    // With the default at Error, the root's Warning level is disabled, so the same report is never
    // delivered.
    Configure("Error;Core=Debug");
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(ConfigurationTest, ChosenOutputs)
{
    // LOGSTREAM lists outputs separated by ';' and ignores case. An unset value, ";;", "console"
    // and " FILE" all leave standard error as the only output, so a name with a leading space is
    // not recognised.
    const struct {
        std::optional<std::string> value;
        bool file, standardOutput, standardError;
    } cases[] = {
        {nullopt, false, false, true},        {"stdout;File", true, true, false}, {"console", false, false, true},
        {"STDERR;stdout", false, true, true}, {"file", true, false, false},       {";;", false, false, true},
        {" FILE", false, false, true},
    };
    for (const auto &testCase : cases) {
        const std::string shown = testCase.value.value_or("<unset>");
        // Each case gets a fresh GenTLProducerLogging, because choices made on one object add up,
        // as OutputsAccumulateOverConfigurations shows.
        GenTLProducerLogging logging(LogSink::Settings{directory_.File("outputs.txt"), 0, false, false});
        ScopedEnvironment streamVariable("LOGSTREAM", testCase.value);
        ConfigureLoggingFromEnvironment(logging);
        EXPECT_EQ(logging.Sink().WritesToFile(), testCase.file) << shown;
        EXPECT_EQ(logging.Sink().WritesToStandardOutput(), testCase.standardOutput) << shown;
        EXPECT_EQ(logging.Sink().WritesToStandardError(), testCase.standardError) << shown;
    }
}

TEST_F(ConfigurationTest, OutputsAccumulateOverConfigurations)
{
    // Once stdout is chosen, "console" adds no standard error; standard error joins standard
    // output only when "stderr" is named explicitly.
    Configure(nullopt, "stdout");
    Configure(nullopt, "console");
    EXPECT_TRUE(logging_.Sink().WritesToStandardOutput());
    EXPECT_FALSE(logging_.Sink().WritesToStandardError());
    Configure(nullopt, "stderr");
    EXPECT_TRUE(logging_.Sink().WritesToStandardOutput());
    EXPECT_TRUE(logging_.Sink().WritesToStandardError());
}

TEST_F(ConfigurationTest, ConfiguredOutputReceivesBothTrees)
{
    // Core and McmIF::Bus are raised to Info while V4LX keeps the default Warning, so V4LX's Info
    // line must be dropped. The two other lines reach standard output under their full names, the
    // attached one as GenTLProducer::McmIF::Bus.
    Configure("GenTLProducer::Core=Info;GenTLProducer::McmIF::Bus=Info", "STDOUT");
    ::testing::internal::CaptureStdout();
    vellog::GetGenTLProducerChildLogger("Core")->GetStream(LoggerLevel::Info) << "core info" << std::endl;
    vellog::GetGenTLProducerChildLogger("V4LX")->GetStream(LoggerLevel::Info) << "dropped" << std::endl;
    // AttachedTree::Logger resolves "Bus" to the child that the entry "GenTLProducer::McmIF::Bus"
    // configured.
    attached_.Logger("Bus")->GetStream(LoggerLevel::Info) << "bus info" << std::endl;
    const std::string output = ::testing::internal::GetCapturedStdout();
    // The level name is padded to five characters, as "[Warn  " in the sink tests.
    EXPECT_NE(output.find("[Info  "), std::string::npos) << output;
    EXPECT_NE(output.find(" GenTLProducer::Core] core info\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" GenTLProducer::McmIF::Bus] bus info\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("dropped"), std::string::npos) << output;
}

} // namespace
} // namespace GenTLProducer
