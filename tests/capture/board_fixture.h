#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/component_loggers.h"
#include "platform/os.h"
#include "sim/board_profiles.h"
#include "tests/sim/board_test_name.h"

namespace testing_support {

// A simulated board installed as the operating system for the test's scope.
class OnBoard {
public:
    explicit OnBoard(std::unique_ptr<sim::Board> board) : board_(std::move(board)), scope_(board_->os()) {}

    sim::Board &board() { return *board_; }
    sim::SimulatedOs &os() { return board_->os(); }

private:
    std::unique_ptr<sim::Board> board_;
    platform::ScopedOs scope_;
};

inline sim::BoardOptions camerasOnly(unsigned count, double framesPerSecond = 0)
{
    sim::BoardOptions options;
    options.cameras = sim::SupportedCameras(count);
    options.framesPerSecond = framesPerSecond;
    return options;
}

// Collects what is logged on the "Core" logger while it lives.
class CoreLogCapture {
public:
    CoreLogCapture()
    {
        using vellog_0_1_2::vellog::LoggerLevel;
        auto core = GenTLProducer::CoreLogger();
        core->SetLoggerLevel(LoggerLevel::Debug);
        core->SetCallback([this](vellog_0_1_2::vellog::LoggingMessage message) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(message));
        });
    }
    ~CoreLogCapture()
    {
        auto core = GenTLProducer::CoreLogger();
        core->SetCallback([](vellog_0_1_2::vellog::LoggingMessage) {});
        core->SetLoggerLevel(vellog_0_1_2::vellog::LoggerLevel::Warning);
    }

    std::vector<vellog_0_1_2::vellog::LoggingMessage> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    bool contains(vellog_0_1_2::vellog::LoggerLevel level, const std::string &text) const
    {
        for (const auto &message : messages())
            if (message.level == level && message.text == text)
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<vellog_0_1_2::vellog::LoggingMessage> messages_;
};

} // namespace testing_support
