// The built library as a consumer meets it: loaded with dlopen in a fresh
// process, executed as a program, and its dynamic symbol table.

#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/process_runner.h"
#include "tools/producer_loader/producer_library.h"

namespace {

using consumer_test::ParseReport;
using consumer_test::RunProcess;

const std::string kLibrary = PRODUCER_LIBRARY_PATH;
const std::string kProbe = PRODUCER_PROBE_PATH;

std::map<std::string, std::string> RunScenario(const std::string &scenario)
{
    const consumer_test::ProcessResult result = RunProcess({kProbe, kLibrary, scenario});
    EXPECT_EQ(result.exitStatus, 0) << "signal " << result.signal << "\n" << result.standardError;
    EXPECT_EQ(result.standardError, "");
    return ParseReport(result.standardOutput);
}

// "Commit: " and eight lower-case hexadecimal digits.
bool IsCommitLine(const std::string &line)
{
    const std::string prefix = "Commit: ";
    if (line.size() != prefix.size() + 8 || line.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t at = prefix.size(); at < line.size(); ++at) {
        if (!std::isxdigit(static_cast<unsigned char>(line[at])) || std::isupper(static_cast<unsigned char>(line[at])))
            return false;
    }
    return true;
}

// "Date: " and an RFC 2822 date with the offset +0000.
bool IsDateLine(const std::string &line)
{
    const std::string prefix = "Date: ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::tm date{};
    const char *end = ::strptime(line.c_str() + prefix.size(), "%a, %d %b %Y %H:%M:%S +0000", &date);
    return end != nullptr && *end == '\0' && line.size() == prefix.size() + 31;
}

TEST(LoadedLibrary, ExportsExactlyTheGenTLFunctions)
{
    consumer::ProducerLibrary library(kLibrary);
    const std::set<std::string> expected(library.functionNames().begin(), library.functionNames().end());
    ASSERT_EQ(expected.size(), 57u);

    std::set<std::string> exported;
    FILE *symbols = ::popen(("nm -D --defined-only " + kLibrary).c_str(), "r");
    ASSERT_NE(symbols, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, symbols) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        exported.insert(name);
        EXPECT_EQ(type, "T") << name;
    }
    ASSERT_EQ(::pclose(symbols), 0);
    EXPECT_EQ(exported, expected);
}

TEST(LoadedLibrary, LifecycleOfTheLoadingThread)
{
    auto report = RunScenario("lifecycle");
    EXPECT_EQ(report["resolved"], "57");
    EXPECT_EQ(report["before-init GCGetLastError"], "-1002");
    EXPECT_EQ(report["before-init code untouched"], "yes");
    EXPECT_EQ(report["before-init TLOpen"], "-1002");
    EXPECT_EQ(report["GCInitLib"], "0");
    EXPECT_EQ(report["after-init last error"], "0 0 No Error");
    EXPECT_EQ(report["GCInitLib again"], "-1004");
    EXPECT_EQ(report["after-second-init last error"], "0 -1004 Requested resource is already in use");

    // With no system open every module export refuses its null handle; the
    // library and transport-layer exports have codes of their own.
    EXPECT_EQ(report["without-system count"], "54");
    const std::map<std::string, std::string> ownCodes = {
        {"without-system GCGetInfo", "-1009"},
        {"without-system TLOpen", "-1009"},
        {"without-system TLGetInfo", "-1002"},
        {"without-system TLGetNumInterfaces", "-1002"},
        {"without-system TLUpdateInterfaceList", "-1002"},
    };
    for (const auto &[key, value] : report) {
        if (key.rfind("without-system ", 0) != 0 || key == "without-system count")
            continue;
        const auto own = ownCodes.find(key);
        EXPECT_EQ(value, own != ownCodes.end() ? own->second : "-1006") << key;
    }
    EXPECT_EQ(report["after-without-system last error"], "0 -1006 Given handle does not support the operation");

    EXPECT_EQ(report["GCGetLastError null code"], "-1009");
    EXPECT_EQ(report["GCGetLastError null size"], "-1009");
    EXPECT_EQ(report["GCGetLastError short buffer"], "-1016 44 Given han");
    EXPECT_EQ(report["after-refusals last error"], "0 -1006 Given handle does not support the operation");

    EXPECT_EQ(report["GCCloseLib"], "0");
    EXPECT_EQ(report["after-close GCGetLastError"], "-1002");
    EXPECT_EQ(report["after-close TLOpen"], "-1002");
    EXPECT_EQ(report["GCCloseLib again"], "-1002");
    EXPECT_EQ(report["GCInitLib after close"], "0");
    EXPECT_EQ(report["after-reinit last error"], "0 0 No Error");
    EXPECT_EQ(report["final GCCloseLib"], "0");
}

TEST(LoadedLibrary, LoadingThreadKeepsNotInitialisedWhenAnotherThreadInitialises)
{
    auto report = RunScenario("other-thread-init");
    EXPECT_EQ(report["GCInitLib"], "0");
    EXPECT_EQ(report["initialising thread last error"], "0 0 No Error");
    EXPECT_EQ(report["loading thread last error"], "0 -1002 Module not initialized");
    EXPECT_EQ(report["new thread last error"], "0 0 No Error");
    EXPECT_EQ(report["GCCloseLib"], "0");
}

TEST(LoadedLibrary, ThreadWithLastErrorEndsSafelyAfterUnload)
{
    auto report = RunScenario("unload-with-thread-record");
    EXPECT_EQ(report["worker TLOpen"], "-1009");
    EXPECT_EQ(report["worker last error"], "0 -1009 One of the parameter given was not valid or out of range");
    EXPECT_EQ(report["GCCloseLib"], "0");
    EXPECT_EQ(report["worker ended"], "yes");
}

TEST(LoadedLibrary, RunsAsAProgramPrintingItsBanner)
{
    const consumer_test::ProcessResult result = RunProcess({kLibrary});
    ASSERT_EQ(result.exitStatus, 0) << "signal " << result.signal << "\n" << result.standardError;
    std::vector<std::string> lines;
    std::istringstream output(result.standardOutput);
    for (std::string line; std::getline(output, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << result.standardOutput;
    EXPECT_EQ(result.standardOutput.back(), '\n');
    EXPECT_EQ(lines[0], "Veltra XELO GenTL Producer by Veltra");
    EXPECT_EQ(lines[1], "Version 2.1.0");
    EXPECT_EQ(lines[2], "Tag: 2.1.0");
    EXPECT_TRUE(IsCommitLine(lines[3])) << lines[3];
    EXPECT_TRUE(IsDateLine(lines[4])) << lines[4];
}

} // namespace
