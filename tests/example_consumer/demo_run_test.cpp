// The example consumer of the demo run against the simulated-board library:
// it grabs, reports and saves the last frame as a PNG picture of the frame's
// size.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/consumer/process_runner.h"
#include "tests/example_consumer/png_reader.h"

namespace example_consumer_test {
namespace {

// The camera's start-up geometry on the default simulated board.
constexpr uint32_t kStartupWidth = 4096;
constexpr uint32_t kStartupHeight = 3120;

consumer_test::ProcessResult RunDemo(const std::vector<std::string> &options)
{
    std::vector<std::string> arguments = {EXAMPLE_CONSUMER_PATH, SIM_PRODUCER_LIBRARY_PATH};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return consumer_test::RunProcess(arguments, {{"VELTRA_SIM_BOARD", "imx8mp-isi"}, {"VELTRA_SIM_CAMERAS", "1"}});
}

TEST(ExampleConsumerDemoTest, GrabsAndSavesTheLastFrameAsAPicture)
{
    const std::string path = testing::TempDir() + "demo-last-frame.png";
    std::filesystem::remove(path);
    // A frame of the start-up size takes its time to make and copy under
    // emulation on a busy machine.
    const consumer_test::ProcessResult result = RunDemo({"--frames", "5", "--output", path, "--timeout", "60000"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("Received 5 frames"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find(std::filesystem::absolute(path).string()), std::string::npos)
        << "the picture's path is not printed:\n"
        << result.standardOutput;

    const PngFile picture = ReadPng(ReadFile(path));
    EXPECT_EQ(picture.width, kStartupWidth);
    EXPECT_EQ(picture.height, kStartupHeight);
    EXPECT_EQ(picture.rows.size(), size_t{kStartupHeight} * (size_t{kStartupWidth} * 3 + 1));
    std::filesystem::remove(path);
}

TEST(ExampleConsumerDemoTest, UnknownOptionsGetTheUsage)
{
    for (const std::vector<std::string> &options : {std::vector<std::string>{"--frames", "0"},
                                                    {"--frames", "many"},
                                                    {"--colour", "red"},
                                                    {"--output"},
                                                    {"--timeout", "0"}}) {
        const consumer_test::ProcessResult result = RunDemo(options);
        EXPECT_EQ(result.exitStatus, 2) << options.front();
        EXPECT_NE(result.standardError.find("usage:"), std::string::npos) << result.standardError;
    }
}

} // namespace
} // namespace example_consumer_test
