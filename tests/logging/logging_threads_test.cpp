#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sstream>
#include <set>
#include <thread>

#include "attached_tree.h"
#include "logging/component_loggers.h"
#include "logging/gentl_producer_logging.h"
#include "logging/log_configuration.h"
#include "logging/log_sink.h"
#include "logging/logger.h"
#include "message_recorder.h"
#include "scoped_environment.h"
#include "temp_directory.h"

namespace vellog_0_1_2::vellog {
namespace {

const int kThreads = 8;
const int kMessagesPerThread = 300;

// Writes each message in several pieces, so that pieces of messages of other
// threads would land in between if composition were shared.
void LogPieces(Logger &logger, int thread, int count)
{
    for (int i = 0; i < count; ++i) {
        if (logger.IsEnabled(LoggerLevel::Warning)) {
            logger.GetStream(LoggerLevel::Warning)
                << "thread " << thread << " message " << std::hex << i << std::dec << " end" << std::endl;
        }
    }
}

void RunThreads(const std::function<void(int)> &body)
{
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back(body, thread);
    for (auto &thread : threads)
        thread.join();
}

std::string ExpectedText(int thread, int i)
{
    std::ostringstream text;
    text << "thread " << thread << " message " << std::hex << i << std::dec << " end";
    return text.str();
}

TEST(LoggingThreads, ConcurrentMessagesNeverMix)
{
    auto logger = std::make_shared<Logger>("", "Shared", LoggerLevel::Warning);
    MessageRecorder recorder;
    logger->SetCallback(recorder.Callback());

    RunThreads([&](int thread) { LogPieces(*logger, thread, kMessagesPerThread); });

    std::vector<int> nextOfThread(kThreads, 0);
    const auto texts = recorder.Texts();
    ASSERT_EQ(texts.size(), std::size_t(kThreads * kMessagesPerThread));
    for (const std::string &text : texts) {
        int thread = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "thread %d", &thread), 1) << text;
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        EXPECT_EQ(text, ExpectedText(thread, nextOfThread[thread]++));
    }
}

TEST(LoggingThreads, SinkWritesWholeLinesToTheFile)
{
    TempDirectory directory;
    const std::string path = directory.File("threads.txt");
    auto sink = std::make_shared<GenTLProducer::LogSink>(GenTLProducer::LogSink::Settings{path, 0, false, false});
    sink->ChooseFile();
    auto logger = std::make_shared<Logger>("", "Shared", LoggerLevel::Warning);
    logger->SetCallback([sink](const LoggingMessage &message) {
        sink->Write(message.level, message.loggerName, message.text, message.timeStamp);
    });

    RunThreads([&](int thread) { LogPieces(*logger, thread, kMessagesPerThread); });
    sink.reset();
    logger->SetCallback(DefaultCallback());

    std::istringstream lines(ReadWholeFile(path));
    std::set<std::string> seen;
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // "[Warn  <seconds with six decimals> Shared] <text>"
        const std::size_t point = line.find('.');
        const std::size_t nameStart = line.find(" Shared] ");
        ASSERT_EQ(line.rfind("[Warn  ", 0), 0u) << line;
        ASSERT_EQ(nameStart, point + 7) << line;
        const std::string text = line.substr(nameStart + 9);
        int thread = -1;
        unsigned message = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "thread %d message %x", &thread, &message), 2) << line;
        EXPECT_EQ(text, ExpectedText(thread, int(message))) << line;
        seen.insert(text);
    }
    EXPECT_EQ(count, kThreads * kMessagesPerThread);
    EXPECT_EQ(seen.size(), std::size_t(kThreads * kMessagesPerThread));
}

TEST(LoggingThreads, ReconfiguringWhileOtherThreadsLog)
{
    auto root = std::make_shared<Logger>("", "Root", LoggerLevel::Warning);
    auto child = root->FindLogger("Child");
    MessageRecorder first;
    MessageRecorder second;
    std::atomic<bool> stop{false};

    std::thread reconfigure([&] {
        for (int round = 0; !stop; ++round) {
            root->SetLoggerLevel(round % 2 ? LoggerLevel::Error : LoggerLevel::Debug);
            root->SetCallback(round % 2 ? first.Callback() : second.Callback());
            root->FindLogger("Child::Grandchild" + std::to_string(round % 5));
        }
    });
    RunThreads([&](int thread) { LogPieces(*child, thread, kMessagesPerThread); });
    stop = true;
    reconfigure.join();

    for (const MessageRecorder *recorder : {&first, &second}) {
        for (const auto &message : recorder->Messages()) {
            EXPECT_EQ(message.loggerName, "Root::Child");
            EXPECT_EQ(message.text.rfind("thread ", 0), 0u) << message.text;
            EXPECT_EQ(message.text.substr(message.text.size() - 4), " end") << message.text;
        }
    }
}

TEST(LoggingThreads, SinkObjectDestroyedWhileThreadsLog)
{
    TempDirectory directory;
    ::testing::internal::CaptureStderr();
    std::atomic<bool> stop{false};
    std::atomic<int> logged{0};
    std::vector<std::thread> threads;
    AttachedTree attached;
    {
        GenTLProducer::GenTLProducerLogging logging(
            GenTLProducer::LogSink::Settings{directory.File("unload.txt"), 0, false, false});
        logging.AttachLoggerTree(attached.Tree());
        logging.Sink().ChooseFile();
        logging.SetStreams();
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([&, thread] {
                const auto core = GenTLProducer::CoreLogger();
                const auto bus = attached.Logger("Unload");
                while (!stop) {
                    LogPieces(*core, thread, 1);
                    bus->GetStream(LoggerLevel::Error) << "bus " << thread << std::endl;
                    ++logged;
                }
            });
        }
        while (logged < 100)
            std::this_thread::yield();
    }
    const int loggedAtTeardown = logged;
    while (logged < loggedAtTeardown + 100)
        std::this_thread::yield();
    stop = true;
    for (auto &thread : threads)
        thread.join();
    const std::string output = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(output.find("GenTLProducerLog is written to: " + directory.File("unload.txt")), std::string::npos);
    // Afterwards the messages went to standard error through the default callback.
    EXPECT_NE(output.find(" GenTLProducer::Core] \033[0;39mthread "), std::string::npos);
    EXPECT_NE(output.find(" McmIF::Unload] \033[0;39mbus "), std::string::npos);
}

TEST(LoggingThreads, ConfigurationAppliedWhileThreadsLog)
{
    TempDirectory directory;
    const std::string path = directory.File("configured.txt");
    AttachedTree attached;
    GenTLProducer::GenTLProducerLogging logging(GenTLProducer::LogSink::Settings{path, 0, false, false});
    logging.AttachLoggerTree(attached.Tree());
    ScopedEnvironment logStream("LOGSTREAM", "FILE");
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            const auto core = GenTLProducer::CoreLogger();
            const auto bus = attached.Logger("Configured");
            while (!stop) {
                LogPieces(*core, thread, 1);
                if (bus->IsEnabled(LoggerLevel::Warning))
                    bus->GetStream(LoggerLevel::Warning) << "bus " << thread << std::endl;
                ++rounds;
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        ScopedEnvironment logLevel("LOGLEVEL", round % 2 ? "Critical" : "Warning;GenTLProducer::Core=Debug");
        GenTLProducer::ConfigureLoggingFromEnvironment(logging);
    }
    {
        ScopedEnvironment logLevel("LOGLEVEL", std::nullopt);
        GenTLProducer::ConfigureLoggingFromEnvironment(logging);
    }
    const int roundsConfigured = rounds;
    while (rounds < roundsConfigured + 100)
        std::this_thread::yield();
    stop = true;
    for (auto &thread : threads)
        thread.join();

    std::istringstream lines(ReadWholeFile(path));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const bool fromCore = line.find(" GenTLProducer::Core] thread ") != std::string::npos;
        const bool fromBus = line.find(" GenTLProducer::McmIF::Configured] bus ") != std::string::npos;
        EXPECT_TRUE(fromCore || fromBus) << line;
    }
    EXPECT_GT(count, 0);
}

} // namespace
} // namespace vellog_0_1_2::vellog
