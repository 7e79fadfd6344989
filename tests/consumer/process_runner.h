#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace consumer_test {

struct ProcessResult {
    int exitStatus = -1;  // -1 when the process did not exit normally
    int signal = 0;       // the signal that ended it, if any
    bool overran = false; // killed for running past the bound
    std::string standardOutput;
    std::string standardError;
};

// Runs a program to its end with the current environment, minus the trace
// variables, plus `environment`; collects both output streams. A program
// still running after `bound`, when one is given, is killed.
ProcessResult RunProcess(const std::vector<std::string> &arguments,
                         const std::map<std::string, std::string> &environment = {},
                         std::optional<std::chrono::milliseconds> bound = std::nullopt);

// The "key: value" lines of a probe's report.
std::map<std::string, std::string> ParseReport(const std::string &output);

} // namespace consumer_test
