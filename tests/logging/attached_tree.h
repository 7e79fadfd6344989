#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "logging/logger.h"
#include "logging/logger_tree.h"

// A logger tree of another library as it is attached to the producer's
// logging, standing in for the microcontroller stack's tree "McmIF". It
// records the levels that it is given and applies them to the named logger
// ("McmIF", "McmIF::<path>" or "<path>"; empty for the root).
class AttachedTree {
public:
    using LoggerLevel = vellog_0_1_2::vellog::LoggerLevel;

    vellog_0_1_2::vellog::LoggerTree Tree()
    {
        return {"McmIF",
                [this](const std::string &name, LoggerLevel level) {
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        levelsSet_.emplace_back(name, level);
                    }
                    Logger(name)->SetLoggerLevel(level);
                },
                [root = root_](vellog_0_1_2::vellog::LoggingCallback callback) { root->SetCallback(callback); }};
    }

    std::shared_ptr<vellog_0_1_2::vellog::Logger> Logger(std::string name) const
    {
        if (name.rfind("McmIF", 0) == 0)
            name.erase(0, name.size() > 5 ? 7 : 5);
        return name.empty() ? root_ : root_->FindLogger(name);
    }

    std::vector<std::pair<std::string, LoggerLevel>> TakeLevelsSet()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(levelsSet_, {});
    }

private:
    std::shared_ptr<vellog_0_1_2::vellog::Logger> root_ =
        std::make_shared<vellog_0_1_2::vellog::Logger>("", "McmIF", LoggerLevel::Warning);
    std::mutex mutex_;
    std::vector<std::pair<std::string, LoggerLevel>> levelsSet_;
};
