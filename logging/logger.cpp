#include "logging/logger.h"

#include <stdexcept>

#include "platform/never_destroyed.h"

namespace vellog_0_1_2::vellog {

namespace {

const LoggerLevel kAllLevels[] = {LoggerLevel::Critical, LoggerLevel::Error,   LoggerLevel::Warning,
                                  LoggerLevel::Info,     LoggerLevel::Verbose, LoggerLevel::Debug};

} // namespace

Logger::Logger(std::string nameSpace, std::string name, LoggerLevel level)
    : level_(level), namespace_(std::move(nameSpace)), name_(std::move(name))
{
    const std::string fullName = GetFullName();
    for (LoggerLevel streamLevel : kAllLevels)
        streams_.emplace(streamLevel, std::make_unique<LoggingStream>(fullName, streamLevel));
}

Logger::~Logger() = default;

std::string Logger::GetFullName() const
{
    return namespace_.empty() ? name_ : namespace_ + "::" + name_;
}

LoggingStream &Logger::StreamOf(LoggerLevel level) const
{
    return *streams_.at(level);
}

std::ostream &Logger::GetStream(LoggerLevel level)
{
    if (IsEnabled(level))
        return StreamOf(level).ThreadStream();
    // A stream without a buffer: every output operation is a no-op.
    return discardStreams_.Get([] { return std::make_unique<std::ostream>(nullptr); });
}

void Logger::SetLoggerLevel(LoggerLevel level)
{
    level_.store(level, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(childrenMutex_);
    for (auto &child : children_)
        child.second->SetLoggerLevel(level);
}

void Logger::SetCallback(const LoggingCallback &callback)
{
    for (auto &stream : streams_)
        stream.second->SetCallback(callback);
    std::lock_guard<std::mutex> lock(childrenMutex_);
    for (auto &child : children_)
        child.second->SetCallback(callback);
}

std::shared_ptr<Logger> Logger::MakeChild(std::string_view name) const
{
    auto child = std::make_shared<Logger>(GetFullName(), std::string(name), GetLoggerLevel());
    child->SetCallback(StreamOf(LoggerLevel::Debug).GetCallback());
    return child;
}

std::shared_ptr<Logger> Logger::GetOrCreateChild(const std::vector<std::string_view> &path)
{
    if (path.empty())
        throw std::invalid_argument("received empty path");
    Logger *parent = this;
    std::shared_ptr<Logger> child;
    for (std::string_view segment : path) {
        std::lock_guard<std::mutex> lock(parent->childrenMutex_);
        auto found = parent->children_.find(segment);
        if (found == parent->children_.end())
            found = parent->children_.emplace(std::string(segment), parent->MakeChild(segment)).first;
        child = found->second;
        parent = child.get();
    }
    return child;
}

std::shared_ptr<Logger> Logger::CreateChild(std::string_view name)
{
    std::shared_ptr<Logger> child = MakeChild(name);
    std::lock_guard<std::mutex> lock(childrenMutex_);
    children_.emplace(std::string(name), child);
    return child;
}

std::shared_ptr<Logger> Logger::FindLogger(std::string_view path)
{
    if (path.empty())
        throw std::invalid_argument("received empty string");
    return GetOrCreateChild(SplitKeepingEmpty(path, "::"));
}

std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos;
         found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

const std::shared_ptr<Logger> &GetGenTLProducerLogger()
{
    // Never destroyed: a library thread or a consumer's call may still log
    // while the process ends.
    static platform::NeverDestroyed<const std::shared_ptr<Logger>> root(
        std::make_shared<Logger>("", "GenTLProducer", LoggerLevel::Warning));
    return root.get();
}

std::shared_ptr<Logger> GetGenTLProducerChildLogger(std::string_view path)
{
    if (path.empty())
        return GetGenTLProducerLogger();
    return GetGenTLProducerLogger()->GetOrCreateChild(SplitKeepingEmpty(path, "::"));
}

} // namespace vellog_0_1_2::vellog
