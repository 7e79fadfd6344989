#include "tests/consumer/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/system_calls.h"

extern char **environ;

namespace consumer_test {
namespace {

std::string ReadAll(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string> &extra)
{
    std::vector<std::string> result;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("GENTL_TRACE_", 0) != 0)
            result.push_back(text);
    }
    for (const auto &[name, value] : extra)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char *> Pointers(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's wait status; the child is killed first when it is still
// running after the bound.
int AwaitEnd(pid_t child, std::optional<std::chrono::milliseconds> bound)
{
    int status = 0;
    if (bound) {
        const auto deadline = std::chrono::steady_clock::now() + *bound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(child, &status, WNOHANG) == child)
                return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(child, SIGKILL);
    }
    platform::retryInterrupted([&] { return ::waitpid(child, &status, 0); });
    return status;
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string> &arguments,
                         const std::map<std::string, std::string> &environment,
                         std::optional<std::chrono::milliseconds> bound)
{
    char directory[] = "/tmp/consumer-test-XXXXXX";
    if (::mkdtemp(directory) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    const std::string outputPath = std::string(directory) + "/stdout";
    const std::string errorPath = std::string(directory) + "/stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = ChildEnvironment(environment);
    std::vector<char *> argv = Pointers(argumentTexts);
    std::vector<char *> envp = Pointers(environmentTexts);

    pid_t child = 0;
    const int spawnError = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawnError));

    const int status = AwaitEnd(child, bound);
    ProcessResult result;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.overran = bound.has_value() && result.signal == SIGKILL;
    result.standardOutput = ReadAll(outputPath);
    result.standardError = ReadAll(errorPath);
    ::unlink(outputPath.c_str());
    ::unlink(errorPath.c_str());
    ::rmdir(directory);
    return result;
}

std::map<std::string, std::string> ParseReport(const std::string &output)
{
    std::map<std::string, std::string> report;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto separator = line.find(": ");
        if (separator != std::string::npos)
            report[line.substr(0, separator)] = line.substr(separator + 2);
    }
    return report;
}

} // namespace consumer_test
