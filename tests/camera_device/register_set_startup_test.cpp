#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/camera_device/register_set_fixture.h"

namespace {

using camera_device_testing::RegisterSetTest;

TEST_F(RegisterSetTest, StartUpDump)
{
    Open();
    for (const auto &call : startupCalls_)
        std::cout << call << "\n";
}

} // namespace
