/*
 * Backs the McmIF logging interface with a tree of vellog loggers under one root named "McmIF".
 * Each Logger holds a LoggerImpl that resolves its name to a node below the root once, when
 * created; levels are set on those shared nodes, and the callback on the root. The root is created
 * on first use and is never destroyed, so the free functions here can reach it at any time.
 */
#include "camera_mcu/mcm_if/mcm_logger.h"

#include <string_view>

#include "logging/logger.h"
#include "platform/never_destroyed.h"

namespace McmIF {

namespace vellog = vellog_0_1_2::vellog;

namespace {

constexpr std::string_view kRootName = "McmIF";

// Never destroyed: a library thread or a consumer's call may still log while
// the process ends.
const std::shared_ptr<vellog::Logger> &RootLogger()
{
    // The root starts at warning level.
    static platform::NeverDestroyed<const std::shared_ptr<vellog::Logger>> root(
        std::make_shared<vellog::Logger>("", std::string(kRootName), LoggerLevel::Warning));
    return root.get();
}

// The logger reached from the root by a "::"-separated name; the root for an
// empty name.
std::shared_ptr<vellog::Logger> LoggerBelowRoot(const std::string &name)
{
    if (name.empty())
        return RootLogger();
    // The name is split at "::" into a path of children below the root, created where missing.
    return RootLogger()->GetOrCreateChild(vellog::SplitKeepingEmpty(name, "::"));
}

} // namespace

class LoggerImpl {
public:
    // The node is resolved once here; setLevel through any Logger changes the shared node, and so
    // every Logger on it.
    explicit LoggerImpl(const std::string &name) : logger_(LoggerBelowRoot(name)) {}

    vellog::Logger &logger() const { return *logger_; }

private:
    std::shared_ptr<vellog::Logger> logger_;
};

Logger::Logger(std::shared_ptr<LoggerImpl> impl) : impl_(std::move(impl)) {}

bool Logger::isEnabled(LoggerLevel level) const
{
    return impl_->logger().IsEnabled(level);
}

std::ostream &Logger::stream(LoggerLevel level) const
{
    return impl_->logger().GetStream(level);
}

void Logger::setLevel(LoggerLevel level)
{
    impl_->logger().SetLoggerLevel(level);
}

std::shared_ptr<Logger> createLogger(const std::string &name)
{
    return std::make_shared<Logger>(std::make_shared<LoggerImpl>(name));
}

std::shared_ptr<Logger> createRootLogger()
{
    return createLogger(std::string());
}

namespace Logging {

std::string GetRootLoggerName()
{
    return std::string(kRootName);
}

void SetCallback(std::function<void(LoggingMessage)> callback)
{
    // The user callback gets each message converted to McmIF's own type, with logger name and text
    // moved out of the vellog message.
    RootLogger()->SetCallback([callback = std::move(callback)](vellog::LoggingMessage message) {
        callback(
            LoggingMessage{message.level, std::move(message.loggerName), std::move(message.text), message.timeStamp});
    });
}

void SetLoggerLevel(const std::string &name, LoggerLevel level)
{
    // The root's name and the separator after it are dropped unchecked:
    // "McmIF::BusDevice" selects "BusDevice", as does "BusDevice" itself.
    std::string relativeName = name;
    if (relativeName.compare(0, kRootName.size(), kRootName) == 0)
        relativeName.erase(0, kRootName.size() + 2);
    LoggerBelowRoot(relativeName)->SetLoggerLevel(level);
}

vellog::LoggerTree Tree()
{
    // Lets the caller set levels by name, with the same root-prefix handling as SetLoggerLevel,
    // and install a callback on the root that the lambda holds.
    return vellog::LoggerTree{std::string(kRootName), SetLoggerLevel,
                              [root = RootLogger()](vellog::LoggingCallback callback) { root->SetCallback(callback); }};
}

} // namespace Logging

} // namespace McmIF

bool IsMcmVersionCompatible(int requiredMajor, int requiredMinor, int connectedMajor, int connectedMinor)
{
    // The major must match exactly and the minor be at least the required one: required 2.0
    // accepts 2.0 and 2.7 but not 1.9 or 3.0. Each mismatch is logged at error level on the root
    // logger.
    const bool compatible = connectedMajor == requiredMajor && connectedMinor >= requiredMinor;
    const auto root = McmIF::createRootLogger();
    if (!compatible && root->isEnabled(McmIF::LoggerLevel::Error)) {
        root->stream(McmIF::LoggerLevel::Error)
            << std::dec << "Version incompatible, need at least " << requiredMajor << "." << requiredMinor
            << ", connected: " << connectedMajor << "." << connectedMinor << std::endl;
    }
    return compatible;
}
