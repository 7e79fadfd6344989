#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "logging/component_loggers.h"
#include "tests/logging/message_recorder.h"

namespace camera_module_test {

// Collects every message of the camera module's logger, down to Debug,
// while it lives.
class CameraModuleLogCapture {
public:
    using Level = vellog_0_1_2::vellog::LoggerLevel;

    CameraModuleLogCapture() : logger_(GenTLProducer::CameraModuleLogger()), level_(logger_->GetLoggerLevel())
    {
        logger_->SetLoggerLevel(Level::Debug);
        logger_->SetCallback(recorder_.Callback());
    }
    ~CameraModuleLogCapture()
    {
        logger_->SetCallback([](vellog_0_1_2::vellog::LoggingMessage) {});
        logger_->SetLoggerLevel(level_);
    }
    CameraModuleLogCapture(const CameraModuleLogCapture &) = delete;
    CameraModuleLogCapture &operator=(const CameraModuleLogCapture &) = delete;

    std::vector<std::string> texts() const { return recorder_.Texts(); }
    std::vector<std::string> texts(Level level) const
    {
        std::vector<std::string> result;
        for (const auto &message : recorder_.Messages())
            if (message.level == level)
                result.push_back(message.text);
        return result;
    }
    void clear() { recorder_.Clear(); }
    std::size_t count(const std::string &text) const
    {
        const auto all = texts();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
    }

private:
    std::shared_ptr<vellog_0_1_2::vellog::Logger> logger_;
    Level level_;
    MessageRecorder recorder_;
};

} // namespace camera_module_test
