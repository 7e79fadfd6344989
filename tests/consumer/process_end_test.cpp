// A consumer process that ends while a consumer thread calls into the
// simulated-board library exits with the status it chose, without a
// sanitizer report or a runtime's complaint, whatever the thread does and
// however the process ends (tests/consumer/ending_consumer.cpp).

#include <chrono>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/consumer/process_runner.h"

namespace consumer_test {
namespace {

// Each case races the consumer's, the simulated board's and the library's
// threads against the process's exit: one run may pass by luck.
constexpr int kRuns = 10;
// Far more than a run takes, under emulation too. A run that takes longer
// hangs, as a sanitizer report and the leak check that follows the exit
// handlers do when they overlap.
constexpr std::chrono::seconds kRunBound(120);

struct EndingCase {
    const char *activity;
    const char *ending;
};

void PrintTo(const EndingCase &endingCase, std::ostream *out)
{
    *out << endingCase.activity << " " << endingCase.ending;
}

// What a sanitizer, the C library or the C++ runtime writes about a fault.
bool ReportsAFault(const std::string &errors)
{
    for (const char *marker :
         {"Sanitizer", "runtime error", "double free", "pure virtual", "free():", "terminate called"})
        if (errors.find(marker) != std::string::npos)
            return true;
    return false;
}

class ProcessEndTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ProcessEndTest, ExitsWithItsStatusAndNoFaultReport)
{
    for (int run = 0; run < kRuns; ++run) {
        const ProcessResult result = RunProcess(
            {ENDING_CONSUMER_PATH, SIM_PRODUCER_LIBRARY_PATH, GetParam().ending, GetParam().activity},
            {{"VELTRA_SIM_BOARD", "imx8mp-isi"}, {"VELTRA_SIM_CAMERAS", "2"}, {"VELTRA_SIM_FRAME_RATE", "500"}},
            kRunBound);
        const std::string &errors = result.standardError;
        EXPECT_TRUE(result.signal == 0 && result.exitStatus == 0 && !ReportsAFault(errors))
            << "run " << run << ": exit status " << result.exitStatus << ", signal " << result.signal
            << (result.overran ? ", killed for running past the bound" : "") << "\n"
            << errors;
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ProcessEndTest,
    ::testing::Values(EndingCase{"grabbing", "return-from-main"}, EndingCase{"grabbing", "exit-from-thread"},
                      EndingCase{"grabbing", "unload-without-close"}, EndingCase{"grabbing", "close-then-unload"},
                      EndingCase{"info", "return-from-main"}, EndingCase{"info", "exit-from-thread"},
                      EndingCase{"remote-port", "return-from-main"}, EndingCase{"remote-port", "exit-from-thread"},
                      EndingCase{"stop-start", "return-from-main"}, EndingCase{"stop-start", "exit-from-thread"},
                      EndingCase{"close-lib", "return-from-main"}, EndingCase{"close-lib", "exit-from-thread"},
                      EndingCase{"two-cameras", "return-from-main"}, EndingCase{"two-cameras", "exit-from-thread"}),
    [](const ::testing::TestParamInfo<EndingCase> &endingCase) {
        std::string name = std::string(endingCase.param.activity) + "_" + endingCase.param.ending;
        for (char &character : name)
            if (character == '-')
                character = '_';
        return name;
    });

} // namespace
} // namespace consumer_test
