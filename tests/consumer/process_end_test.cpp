// A consumer process that ends while the simulated board's camera acquires
// exits with the status it chose, without a sanitizer report, however it
// ends (tests/consumer/ending_consumer.cpp).

#include <string>

#include <gtest/gtest.h>

#include "tests/consumer/process_runner.h"

namespace consumer_test {
namespace {

// Each ending races the simulated board's and the library's threads against
// the process's exit: one run may pass by luck.
constexpr int kRuns = 10;

class ProcessEndTest : public ::testing::TestWithParam<const char *> {};

TEST_P(ProcessEndTest, ExitsWithItsStatusAndNoSanitizerReport)
{
    for (int run = 0; run < kRuns; ++run) {
        const ProcessResult result = RunProcess({ENDING_CONSUMER_PATH, SIM_PRODUCER_LIBRARY_PATH, GetParam()},
                                                {{"VELTRA_SIM_BOARD", "imx8mp-isi"}, {"VELTRA_SIM_FRAME_RATE", "500"}});
        const std::string &errors = result.standardError;
        const bool sanitizerReport =
            errors.find("Sanitizer") != std::string::npos || errors.find("runtime error") != std::string::npos;
        EXPECT_TRUE(result.signal == 0 && result.exitStatus == 0 && !sanitizerReport)
            << "run " << run << ": exit status " << result.exitStatus << ", signal " << result.signal << "\n"
            << errors;
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ProcessEndTest,
                         ::testing::Values("return-from-main", "exit-from-thread", "unload-without-close",
                                           "close-then-unload"),
                         [](const ::testing::TestParamInfo<const char *> &ending) {
                             std::string name = ending.param;
                             for (char &character : name)
                                 if (character == '-')
                                     character = '_';
                             return name;
                         });

} // namespace
} // namespace consumer_test
