/*
 * Tests LogSink, which writes each message as "[Level seconds name] text" to every output chosen
 * on it. Also tests GenTLProducerLogging, which routes both the producer tree and an attached tree
 * into its sink. The file is opened at the first message, not when it is chosen. The sink leaves
 * alone any file or symbolic link already at its path and tries again at the next message. Finish
 * closes the file and names it on standard error only if something was written. Colour codes
 * appear only when the Settings flags mark the streams as terminals. The last two tests check the
 * process-wide ProducerLogging file name and the component logger handles.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "attached_tree.h"
#include "logging/component_loggers.h"
#include "logging/gentl_producer_logging.h"
#include "logging/log_sink.h"
#include "logging/logger.h"
#include "temp_directory.h"

namespace GenTLProducer {
namespace {

using vellog_0_1_2::vellog::GetGenTLProducerChildLogger;
using vellog_0_1_2::vellog::LoggerLevel;

// Timestamps print relative to this start: kStart + 1500000 prints 1.500000, so the sink's time
// unit is the microsecond.
const std::int64_t kStart = 1000000000;

class LogSinkTest : public ::testing::Test {
protected:
    LogSink::Settings Settings(bool terminal = false) const
    {
        // The same flag goes to both streams, so a test turns colour on or off for both at once.
        return LogSink::Settings{path_, kStart, terminal, terminal};
    }

    TempDirectory directory_;
    const std::string path_ = directory_.File("GenTLProducerLog_test.txt");
};

TEST_F(LogSinkTest, FileIsCreatedAtTheFirstMessageWithPlainLines)
{
    LogSink sink(Settings(true));
    // ChooseFile only records the choice; no file exists until the first Write.
    sink.ChooseFile();
    EXPECT_FALSE(std::filesystem::exists(path_));

    sink.Write(LoggerLevel::Error, "GenTLProducer::Core", "first", kStart + 1500000);
    sink.Write(LoggerLevel::Info, "GenTLProducer::V4LX", "second", kStart + 2500000);
    // The level is padded to five characters, and the time is seconds since kStart with six
    // decimals.
    EXPECT_EQ(ReadWholeFile(path_), "[Error 1.500000 GenTLProducer::Core] first\n"
                                    "[Info  2.500000 GenTLProducer::V4LX] second\n");

    struct stat status {};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    // 0133 covers owner execute and group and other write and execute, so the file is created with
    // at most 0644.
    EXPECT_EQ(status.st_mode & 0133, 0u) << "no execute bits, no write for group and others";
}

TEST_F(LogSinkTest, NoFileWithoutAMessage)
{
    {
        LogSink sink(Settings());
        sink.ChooseFile();
        ::testing::internal::CaptureStderr();
        // Finish prints nothing when no message was written, and destroying the sink does not
        // create the file either.
        sink.Finish();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(LogSinkTest, FinishClosesTheFileAndNamesIt)
{
    LogSink sink(Settings());
    sink.ChooseFile();
    sink.Write(LoggerLevel::Warning, "N", "before", kStart);
    ::testing::internal::CaptureStderr();
    sink.Finish();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "GenTLProducerLog is written to: " + path_ + "\n");

    // Writes after Finish go nowhere; the file keeps only "before".
    sink.Write(LoggerLevel::Warning, "N", "after", kStart);
    EXPECT_EQ(ReadWholeFile(path_), "[Warn  0.000000 N] before\n");
}

TEST_F(LogSinkTest, ExistingFileOrLinkAtThePathIsLeftUntouched)
{
    const std::string target = directory_.File("target.txt");
    WriteWholeFile(target, "precious");
    // Whether the log path holds a regular file or a link to target, the sink writes nothing and
    // names nothing, and the file, the link and target all stay as they were.
    for (bool symbolicLink : {false, true}) {
        if (symbolicLink)
            std::filesystem::create_symlink(target, path_);
        else
            WriteWholeFile(path_, "someone else's");
        {
            LogSink sink(Settings());
            sink.ChooseFile();
            sink.Write(LoggerLevel::Error, "N", "text", kStart);
            ::testing::internal::CaptureStderr();
            sink.Finish();
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing was written";
        }
        EXPECT_EQ(ReadWholeFile(target), "precious");
        if (symbolicLink)
            EXPECT_TRUE(std::filesystem::is_symlink(path_));
        else
            EXPECT_EQ(ReadWholeFile(path_), "someone else's");
        std::filesystem::remove(path_);
    }
    // A dangling link is not followed either.
    std::filesystem::create_symlink(directory_.File("missing.txt"), path_);
    LogSink sink(Settings());
    sink.ChooseFile();
    sink.Write(LoggerLevel::Error, "N", "text", kStart);
    EXPECT_FALSE(std::filesystem::exists(directory_.File("missing.txt")));
}

TEST_F(LogSinkTest, BlockedFileIsTriedAgainAtTheNextMessage)
{
    WriteWholeFile(path_, "blocker");
    LogSink sink(Settings());
    sink.ChooseFile();
    // The path is taken, so this message is lost; once the blocker is removed, the next Write
    // opens the file, which therefore holds only "kept".
    sink.Write(LoggerLevel::Error, "N", "lost", kStart);
    std::filesystem::remove(path_);
    sink.Write(LoggerLevel::Error, "N", "kept", kStart);
    EXPECT_EQ(ReadWholeFile(path_), "[Error 0.000000 N] kept\n");
}

TEST_F(LogSinkTest, StandardStreamsAreColouredOnlyOnATerminal)
{
    for (bool terminal : {false, true}) {
        LogSink sink(Settings(terminal));
        sink.ChooseStandardOutput();
        sink.ChooseStandardError();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        sink.Write(LoggerLevel::Error, "GenTLProducer::Core", "text", kStart + 1500000);
        const std::string standardError = ::testing::internal::GetCapturedStderr();
        const std::string standardOutput = ::testing::internal::GetCapturedStdout();
        // On a terminal the bracketed prefix is red for Error and the colour is reset before the
        // text; both streams get the same line.
        const std::string expected = terminal ? "\033[0;31m[Error 1.500000 GenTLProducer::Core] \033[0;39mtext\n"
                                              : "[Error 1.500000 GenTLProducer::Core] text\n";
        EXPECT_EQ(standardOutput, expected);
        EXPECT_EQ(standardError, expected);
    }
}

TEST_F(LogSinkTest, OnlyChosenOutputsAreWritten)
{
    LogSink sink(Settings());
    sink.ChooseStandardOutput();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Only standard output was chosen, so standard error stays silent and no file appears even
    // though Settings name a path.
    sink.Write(LoggerLevel::Error, "N", "text", kStart);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Error 0.000000 N] text\n");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(LogSinkTest, StreamsRouteBothTreesIntoTheSink)
{
    AttachedTree attached;
    GenTLProducerLogging logging(Settings());
    logging.AttachLoggerTree(attached.Tree());
    logging.Sink().ChooseStandardOutput();
    // After SetStreams, both trees write through this sink; lines from the attached tree carry
    // GenTLProducer:: in front of McmIF.
    logging.SetStreams();
    EXPECT_EQ(logging.RootName(), "GenTLProducer");

    const auto bus = attached.Logger("BusDevice::I2C");
    ::testing::internal::CaptureStdout();
    CoreLogger()->GetStream(LoggerLevel::Error) << "core" << std::endl;
    bus->GetStream(LoggerLevel::Error) << "bus" << std::endl;
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(output.find(" GenTLProducer::Core] core\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" GenTLProducer::McmIF::BusDevice::I2C] bus\n"), std::string::npos) << output;
}

TEST_F(LogSinkTest, MessagesAfterTheSinkObjectIsGoneUseTheDefaultCallback)
{
    AttachedTree attached;
    {
        GenTLProducerLogging logging(Settings());
        logging.AttachLoggerTree(attached.Tree());
        logging.Sink().ChooseFile();
        logging.SetStreams();
        CoreLogger()->GetStream(LoggerLevel::Error) << "to the file" << std::endl;
        ::testing::internal::CaptureStderr();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "GenTLProducerLog is written to: " + path_ + "\n");

    ::testing::internal::CaptureStderr();
    // With the sink object gone, both trees fall back to a default callback that writes coloured
    // lines to standard error. Here the attached tree shows its own McmIF name without the
    // producer prefix, and nothing more reaches the file.
    CoreLogger()->GetStream(LoggerLevel::Error) << "late" << std::endl;
    attached.Logger("Late")->GetStream(LoggerLevel::Error) << "late mcm" << std::endl;
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("\033[0;31m[Error "), std::string::npos) << output;
    EXPECT_NE(output.find(" GenTLProducer::Core] \033[0;39mlate\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" McmIF::Late] \033[0;39mlate mcm\n"), std::string::npos) << output;
    const std::string file = ReadWholeFile(path_);
    EXPECT_NE(file.find("] to the file\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("late"), std::string::npos) << file;
}

TEST(ProducerLogging, FileNameCarriesModelAndLocalTimeOfMaking)
{
    // ProducerLogging is process-wide and its time stamp is fixed when it is made.
    // NameLogFileAfterModel only inserts the model after "GenTLProducerLog_", so the unnamed path
    // has an empty model and two underscores.
    const std::string unnamed = ProducerLogging().Sink().FilePath();
    ProducerLogging().NameLogFileAfterModel("kwM3800-25xne");
    const std::string path = ProducerLogging().Sink().FilePath();
    const std::string prefix = "/tmp/GenTLProducerLog_kwM3800-25xne_";
    ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
    // <yyyy-mm-dd>T<hhmmss>+<nanoseconds>.txt, read when the object was made
    // (at load in the library), not when it is named
    const std::string rest = path.substr(prefix.size());
    EXPECT_EQ(unnamed, "/tmp/GenTLProducerLog__" + rest);
    ASSERT_GT(rest.size(), 23u) << rest;
    // Indices 4, 7, 10 and 17 are the separators of yyyy-mm-ddThhmmss+; the nanoseconds start at
    // index 18.
    EXPECT_EQ(rest[4], '-');
    EXPECT_EQ(rest[7], '-');
    EXPECT_EQ(rest[10], 'T');
    EXPECT_EQ(rest[17], '+');
    EXPECT_EQ(rest.substr(rest.size() - 4), ".txt");
    // size - 22 removes the 18 characters before the nanoseconds and the 4 of ".txt".
    const std::string nanoseconds = rest.substr(18, rest.size() - 22);
    EXPECT_EQ(nanoseconds.find_first_not_of("0123456789"), std::string::npos) << nanoseconds;
    // Nanoseconds are printed without leading zeros.
    EXPECT_TRUE(nanoseconds == "0" || nanoseconds[0] != '0') << nanoseconds;
    // Naming the file does not create it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ComponentLoggers, HandlesAreTheLoggersOfTheProducerTree)
{
    const struct {
        std::shared_ptr<vellog_0_1_2::vellog::Logger> logger;
        const char *path;
    } handles[] = {
        {ProducerRootLogger(), ""}, {CameraModuleLogger(), "CameraModule"},
        {CoreLogger(), "Core"},     {VVCamLogger(), "VVCam"},
        {V4LXLogger(), "V4LX"},     {G2DLogger(), "V4LX::G2D"},
    };
    for (const auto &handle : handles) {
        EXPECT_EQ(handle.logger, GetGenTLProducerChildLogger(handle.path)) << handle.path;
        // The root's full name has no "::"; each child's is "GenTLProducer::" followed by its
        // path.
        EXPECT_EQ(handle.logger->GetFullName(),
                  handle.path[0] == 0 ? std::string("GenTLProducer") : "GenTLProducer::" + std::string(handle.path));
    }
}

} // namespace
} // namespace GenTLProducer
