#pragma once

#include <mutex>
#include <vector>

#include "logging/logging_message.h"

// Collects the messages handed to its callback, from any thread.
class MessageRecorder {
public:
    vellog_0_1_2::vellog::LoggingCallback Callback()
    {
        return [this](vellog_0_1_2::vellog::LoggingMessage message) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(message));
        };
    }

    std::vector<vellog_0_1_2::vellog::LoggingMessage> Messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto &message : Messages())
            texts.push_back(message.text);
        return texts;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<vellog_0_1_2::vellog::LoggingMessage> messages_;
};
