/*
 * Tests ExtractVersionstring, which splits a slash-separated string of key=value fields into p, s,
 * v and h. It sets major and minor from v only for the s values the tests accept. Parts left unset
 * stay -1, and an unknown key is logged and skipped.
 */
#include "camera_mcu/firmware_version_fields.h"

#include <gtest/gtest.h>

#include "tests/camera_mcu/mcm_stack.h"

namespace {

TEST(ExtractVersionstring, ReadsKeyedFields)
{
    // s=r is accepted, so v=3.14 yields major 3 and minor 14.
    auto fields = ExtractVersionstring("p=ab/s=r/v=3.14/h=x");
    EXPECT_EQ(fields.p, "ab");
    EXPECT_EQ(fields.s, "r");
    EXPECT_EQ(fields.v, "3.14");
    EXPECT_EQ(fields.h, "x");
    EXPECT_EQ(fields.major, 3);
    EXPECT_EQ(fields.minor, 14);
}

TEST(ExtractVersionstring, ParsesTheVersionOfReleasesOnly)
{
    struct Case {
        const char *text;
        int major;
        int minor;
    };
    // s=d leaves both at -1, and v=2 without a minor sets only the major. Empty fields are
    // skipped, and a non-numeric major leaves both at -1. With v twice, the later 4.5 wins, and an
    // empty string leaves both at -1.
    for (auto c : {Case{"s=d/v=3.14", -1, -1}, Case{"s=p/v=2", 2, -1}, Case{"s=r//v=1.0/", 1, 0},
                   Case{"s=r/v=x.1", -1, -1}, Case{"v=1.0/s=p/v=4.5", 4, 5}, Case{"", -1, -1}}) {
        auto fields = ExtractVersionstring(c.text);
        EXPECT_EQ(fields.major, c.major) << c.text;
        EXPECT_EQ(fields.minor, c.minor) << c.text;
    }
}

TEST(ExtractVersionstring, LogsUnexpectedFields)
{
    // The capture gathers the log messages written while it exists.
    mcm::test::McmLogCapture log;
    // Only q=1 is logged. The field "x", which has no '=', and "=y", which has an empty key,
    // produce no message. Without s the version is not parsed, so major stays -1.
    auto fields = ExtractVersionstring("q=1/v=2.0/x/=y");
    EXPECT_EQ(fields.s, "");
    EXPECT_EQ(fields.v, "2.0");
    EXPECT_EQ(fields.major, -1);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"ExtractVersionstring: Unexpected field q=1 in version string ignored."}));
}

} // namespace
