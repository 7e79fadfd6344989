#include "logging/log_configuration.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "logging/gentl_producer_logging.h"
#include "logging/logger.h"
#include "logging/logging_stream.h"

namespace vellog_0_1_2::vellog {

namespace {

bool EqualIgnoringCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

LoggerLevel LevelFromWord(std::string_view word)
{
    static const struct {
        const char *word;
        LoggerLevel level;
    } kLevelWords[] = {{"Critical", LoggerLevel::Critical}, {"Error", LoggerLevel::Error},
                       {"Warning", LoggerLevel::Warning},   {"Info", LoggerLevel::Info},
                       {"Verbose", LoggerLevel::Verbose},   {"Debug", LoggerLevel::Debug}};
    for (const auto &candidate : kLevelWords) {
        if (EqualIgnoringCase(word, candidate.word))
            return candidate.level;
    }
    throw std::invalid_argument("can not generate LoggerLevel from string: " + std::string(word));
}

void ReportBadPiece(std::string_view piece, const std::exception &error)
{
    WriteStandardStreamLine(std::cout, "Can not generate LoggerConfiguration from environment entry: " +
                                           std::string(piece) + "\n" + error.what() + "\n");
}

// One ";"-separated piece: "<level>", "=<level>" or "<logger name>=<level>".
void ApplyPiece(std::string_view piece, ParsedLoggerConfiguration &result)
{
    const std::vector<std::string_view> parts = SplitKeepingEmpty(piece, "=");
    if (parts.size() > 2)
        throw std::invalid_argument("entry is not correct formatted");
    const LoggerLevel level = LevelFromWord(parts.back());
    if (parts.size() == 2 && !parts.front().empty())
        result.entries.push_back(LoggerConfiguration{level, std::string(parts.front())});
    else
        result.defaultLevel = level;
}

} // namespace

ParsedLoggerConfiguration ParseLoggerConfiguration(const std::string &variableName)
{
    ParsedLoggerConfiguration result;
    const char *value = std::getenv(variableName.c_str());
    if (value == nullptr)
        return result;
    for (std::string_view piece : SplitKeepingEmpty(value, ";")) {
        try {
            ApplyPiece(piece, result);
        } catch (const std::invalid_argument &error) {
            ReportBadPiece(piece, error);
        }
    }
    return result;
}

} // namespace vellog_0_1_2::vellog

namespace GenTLProducer {

namespace vellog = vellog_0_1_2::vellog;
using vellog::LoggerLevel;

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

void SetLevelOfAllRoots(const GenTLProducerLogging &logging, LoggerLevel level)
{
    vellog::GetGenTLProducerLogger()->SetLoggerLevel(level);
    for (const vellog::LoggerTree &tree : logging.AttachedTrees())
        tree.setLevel(std::string(), level);
}

const vellog::LoggerTree *TreeOf(const GenTLProducerLogging &logging, std::string_view name)
{
    for (const vellog::LoggerTree &tree : logging.AttachedTrees()) {
        if (StartsWith(name, tree.rootName))
            return &tree;
    }
    return nullptr;
}

void ApplyEntry(const vellog::LoggerConfiguration &entry, const GenTLProducerLogging &logging)
{
    const auto &root = vellog::GetGenTLProducerLogger();
    const std::string &rootName = logging.RootName();
    if (!StartsWith(entry.loggerName, rootName)) {
        if (root->IsEnabled(LoggerLevel::Warning)) {
            root->GetStream(LoggerLevel::Warning)
                << "You try to set the LogLevel of: " << entry.loggerName
                << " but it is not in the namespace of this root logger. We discard this LogLevel." << std::endl;
        }
        return;
    }
    // The two characters after the root name are taken as the "::" separator.
    const std::string remainder = entry.loggerName.substr(std::min(entry.loggerName.size(), rootName.size() + 2));
    if (const vellog::LoggerTree *tree = TreeOf(logging, remainder))
        tree->setLevel(remainder, entry.level);
    else if (!remainder.empty())
        vellog::GetGenTLProducerChildLogger(remainder)->SetLoggerLevel(entry.level);
    else
        SetLevelOfAllRoots(logging, entry.level);
}

void ChooseOutputs(LogSink &sink)
{
    if (const char *value = std::getenv("LOGSTREAM")) {
        for (std::string_view word : vellog::SplitKeepingEmpty(value, ";")) {
            if (vellog::EqualIgnoringCase(word, "FILE"))
                sink.ChooseFile();
            else if (vellog::EqualIgnoringCase(word, "STDOUT"))
                sink.ChooseStandardOutput();
            else if (vellog::EqualIgnoringCase(word, "STDERR"))
                sink.ChooseStandardError();
        }
    }
    if (!sink.WritesToFile() && !sink.WritesToStandardOutput() && !sink.WritesToStandardError())
        sink.ChooseStandardError();
}

} // namespace

void ConfigureLoggingFromEnvironment(GenTLProducerLogging &logging)
{
    const vellog::ParsedLoggerConfiguration configuration = vellog::ParseLoggerConfiguration("LOGLEVEL");
    SetLevelOfAllRoots(logging, configuration.defaultLevel);
    for (const vellog::LoggerConfiguration &entry : configuration.entries)
        ApplyEntry(entry, logging);
    ChooseOutputs(logging.Sink());
    logging.SetStreams();
}

void ConfigureLoggingFromEnvironment()
{
    ConfigureLoggingFromEnvironment(ProducerLogging());
}

} // namespace GenTLProducer
