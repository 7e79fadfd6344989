// The built library as a consumer meets it: loaded with dlopen in a fresh
// process, executed as a program, and its dynamic symbol table.

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/consumer/process_runner.h"
#include "tools/producer_loader/producer_library.h"

namespace {

using consumer_test::ParseReport;
using consumer_test::RunProcess;

const std::string kLibrary = PRODUCER_LIBRARY_PATH;
const std::string kProbe = PRODUCER_PROBE_PATH;

std::map<std::string, std::string> RunScenario(const std::string& scenario)
{
    const consumer_test::ProcessResult result = RunProcess({kProbe, kLibrary, scenario});
    EXPECT_EQ(result.exitStatus, 0) << "signal " << result.signal << "\n" << result.standardError;
    EXPECT_EQ(result.standardError, "");
    return ParseReport(result.standardOutput);
}

TEST(LoadedLibrary, ExportsExactlyTheGenTLFunctions)
{
    consumer::ProducerLibrary library(kLibrary);
    const std::set<std::string> expected(library.functionNames().begin(), library.functionNames().end());
    ASSERT_EQ(expected.size(), 57u);

    std::set<std::string> exported;
    FILE* symbols = ::popen(("nm -D --defined-only " + kLibrary).c_str(), "r");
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

    EXPECT_EQ(report["unimplemented count"], "54");
    for (const auto& [key, value] : report) {
        if (key.rfind("unimplemented ", 0) == 0 && key != "unimplemented count") {
            EXPECT_EQ(value, "-1003") << key;
        }
    }
    EXPECT_EQ(report["after-unimplemented last error"], "0 -1003 Requested operation is not implemented");

    EXPECT_EQ(report["GCGetLastError null code"], "-1009");
    EXPECT_EQ(report["GCGetLastError null size"], "-1009");
    EXPECT_EQ(report["GCGetLastError short buffer"], "-1016 39 Requested");
    EXPECT_EQ(report["after-refusals last error"], "0 -1003 Requested operation is not implemented");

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
    EXPECT_EQ(report["worker TLOpen"], "-1003");
    EXPECT_EQ(report["worker last error"], "0 -1003 Requested operation is not implemented");
    EXPECT_EQ(report["GCCloseLib"], "0");
    EXPECT_EQ(report["worker ended"], "yes");
}

TEST(LoadedLibrary, RunsAsAProgramPrintingItsBanner)
{
    const consumer_test::ProcessResult result = RunProcess({kLibrary});
    ASSERT_EQ(result.exitStatus, 0) << "signal " << result.signal << "\n" << result.standardError;
    const std::regex banner(
        "Veltra XELO GenTL Producer by Veltra\n"
        "Version 2\\.1\\.0\n"
        "Tag: 2\\.1\\.0\n"
        "Commit: [0-9a-f]{8}\n"
        "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} \\+0000\n");
    EXPECT_TRUE(std::regex_match(result.standardOutput, banner)) << result.standardOutput;
}

} // namespace
