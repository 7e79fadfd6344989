#include <gtest/gtest.h>

#include "gentl/status.h"

namespace {

TEST(ErrorText, StandardCodesAndUnknownOnes)
{
    const struct {
        int32_t code;
        const char *text;
    } cases[] = {
        {0, "No Error"},
        {-1001, "Unspecified runtime error"},
        {-1002, "Module not initialized"},
        {-1006, "Given handle does not support the operation"},
        {-1009, "One of the parameter given was not valid or out of range"},
        {-1015, "A given address is out of range or invalid for internal reasons"},
        {-1016, "Unknown error"},
        {-1017, "Unknown error"},
        {-1022, "Unknown error"},
        {-10001, "Unknown error"},
        {7, "Unknown error"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(GetErrorText(c.code), c.text) << c.code;
}

TEST(DescribeError, ProducerCodesPositiveCodesAndStandardOnes)
{
    EXPECT_STREQ(DescribeError(0), "No Error");
    EXPECT_STREQ(DescribeError(-10001), "Implementation specific error occurred");
    EXPECT_STREQ(DescribeError(-10000), "Implementation specific error occurred");
    EXPECT_STREQ(DescribeError(-9999), "Unknown error");
    EXPECT_STREQ(DescribeError(1), "Invalid error code");
    EXPECT_STREQ(DescribeError(-1004), "Requested resource is already in use");
}

} // namespace
