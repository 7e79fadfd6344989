#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gentl/trace.h"

namespace {

TEST(ReadTraceSetting, ParsesLikeScanfInteger)
{
    const char *const name = "GENTL_TRACE_TEST_SETTING";
    const struct {
        const char *value;
        int32_t expected;
    } cases[] = {
        {"1026", 1026}, {"0x402", 1026}, {"02002", 1026}, {" 5", 5},          {"-1", -1},
        {"12abc", 12},  {"abc", 0},      {"", 0},         {"0xfffffffd", -3},
    };
    for (const auto &c : cases) {
        ::setenv(name, c.value, 1);
        EXPECT_EQ(ReadTraceSetting(name), c.expected) << '"' << c.value << '"';
    }
    ::unsetenv(name);
    EXPECT_EQ(ReadTraceSetting(name), 0);
}

TEST(TraceLine, CutsLongLinesAt511CharactersAndEndsThemWithANewline)
{
    const std::string longText(600, 'x');
    testing::internal::CaptureStderr();
    TraceLine("%s", longText.c_str());
    TraceLine("value %d of %s", 7, "seven");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, std::string(511, 'x') + "\nvalue 7 of seven\n");
}

TEST(FormatString, FormatsAndCutsAt255Characters)
{
    EXPECT_EQ(FormatString("address 0x%x size %u", 0x944u, 4u), "address 0x944 size 4");
    EXPECT_EQ(FormatString("%s", std::string(300, 'y').c_str()), std::string(255, 'y'));
}

} // namespace
