#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "camera_module/firmware/lane_datarate.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using Strings = std::vector<std::string>;

mcm::CsiConfiguration csiAt(uint64_t bitsPerSecond)
{
    mcm::CsiConfiguration csi;
    csi.laneDataRate = bitsPerSecond;
    csi.laneCount = 4;
    return csi;
}

// The rate the upload works with, or what it refuses: the choice and the
// range check together.
std::string outcomeFor(const mcm::CsiConfiguration &csi)
{
    try {
        const auto rate = IspFirmware::chooseLaneDatarate(csi);
        IspFirmware::checkLaneDatarateRange(rate.mbps);
        return std::to_string(rate.mbps) + (rate.userSupplied ? " user" : " driver");
    } catch (const std::runtime_error &error) {
        return error.what();
    }
}

TEST(LaneDatarate, ComesFromTheDriverUnlessTheEnvironmentGivesIt)
{
    ScopedEnvironment noFrequency("ISP_LANE_FREQUENCY", std::nullopt);
    struct Case {
        std::optional<std::string> variable;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "912.000000 driver"},
        {"80", "80.000000 user"},
        {"1200", "1200.000000 user"},
        {"441.6", "441.600006 user"},
        {"8e2", "800.000000 user"},
        {"79.9", "Choosen lane datarate is too low (79.900002Mbps). Supported minimum is 80.000000Mbps"},
        {"1200.5", "Choosen lane datarate is too high (1200.500000Mbps). Supported maximum is 1200.000000Mbps"},
        {"-5", "Choosen lane datarate is too low (-5.000000Mbps). Supported minimum is 80.000000Mbps"},
        {"", "ISP_LANE_DATARATE=\"\" is not a finite decimal number of Mbps"},
        {"fast", "ISP_LANE_DATARATE=\"fast\" is not a finite decimal number of Mbps"},
        {"800Mbps", "ISP_LANE_DATARATE=\"800Mbps\" is not a finite decimal number of Mbps"},
        {"0x320", "ISP_LANE_DATARATE=\"0x320\" is not a finite decimal number of Mbps"},
        {" 800", "ISP_LANE_DATARATE=\" 800\" is not a finite decimal number of Mbps"},
        {"nan", "ISP_LANE_DATARATE=\"nan\" is not a finite decimal number of Mbps"},
        {"inf", "ISP_LANE_DATARATE=\"inf\" is not a finite decimal number of Mbps"},
        {"1e60", "ISP_LANE_DATARATE=\"1e60\" is not a finite decimal number of Mbps"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        ScopedEnvironment rate("ISP_LANE_DATARATE", c.variable);
        EXPECT_EQ(outcomeFor(csiAt(912000000)), c.outcome);
    }
}

TEST(LaneDatarate, TheObsoleteVariableRefusesEveryRate)
{
    for (const std::string value : {"", "456"}) {
        ScopedEnvironment frequency("ISP_LANE_FREQUENCY", value);
        ScopedEnvironment rate("ISP_LANE_DATARATE", "800");
        EXPECT_EQ(outcomeFor(csiAt(912000000)), "ISP_LANE_FREQUENCY is obsolete. Please use ISP_LANE_DATARATE");
    }
}

// The library runs in a consumer's process, which may have chosen a locale
// whose decimal separator is a comma.
TEST(LaneDatarate, IsReadTheSameInEveryLocale)
{
    ScopedEnvironment noFrequency("ISP_LANE_FREQUENCY", std::nullopt);
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lane_datarate_XXXXXX").string();
    const fs::path locales = mkdtemp(pattern.data());
    const std::string name = "de_DE.UTF-8";
    if (!std::setlocale(LC_ALL, name.c_str())) {
        const std::string make = "localedef -i de_DE -f UTF-8 " + (locales / name).string() + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            fs::remove_all(locales);
            GTEST_SKIP() << "no locale with a decimal comma";
        }
        setenv("LOCPATH", locales.c_str(), 1);
        if (!std::setlocale(LC_ALL, name.c_str())) {
            fs::remove_all(locales);
            GTEST_SKIP() << "no locale with a decimal comma";
        }
    }
    ASSERT_EQ(std::strtof("441.6", nullptr), 441.0f) << "the locale reads a decimal comma";
    {
        ScopedEnvironment rate("ISP_LANE_DATARATE", "441.6");
        EXPECT_EQ(IspFirmware::chooseLaneDatarate(csiAt(0)).mbps, 441.6f);
    }
    EXPECT_EQ(IspFirmware::fixedSixDecimals(1300.0f), "1300.000000");
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    fs::remove_all(locales);
}

TEST_F(UploadTest, RateRefusalsComeBeforeAnyBusAccess)
{
    const TestFirmware firmware(3000, 1000);
    {
        ScopedEnvironment frequency("ISP_LANE_FREQUENCY", "");
        EXPECT_EQ(errorTextOf([&] { load(firmware); }), "ISP_LANE_FREQUENCY is obsolete. Please use ISP_LANE_DATARATE");
    }
    {
        ScopedEnvironment rate("ISP_LANE_DATARATE", "1300");
        EXPECT_EQ(errorTextOf([&] { load(firmware); }),
                  "Choosen lane datarate is too high (1300.000000Mbps). Supported maximum is 1200.000000Mbps");
    }
    // A table whose first key lies above the lowest accepted rate serves no
    // rate below that key.
    const std::vector<CsiPllEntry> rows(testPllRows().begin() + 1, testPllRows().end());
    pllTable_ = {rows.data(), rows.size(), "test"};
    {
        ScopedEnvironment rate("ISP_LANE_DATARATE", "80.5");
        EXPECT_EQ(errorTextOf([&] { load(firmware); }),
                  "Unsupported lane datarate (80.500000Mbps). Supported range is 80.000000Mbps..1200.000000Mbps.");
    }
    EXPECT_TRUE(model_.journal().empty());
}

} // namespace
} // namespace camera_module_test
