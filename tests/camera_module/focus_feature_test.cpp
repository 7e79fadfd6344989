#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_module/focus_feature.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;

class FocusFeatureTest : public ::testing::Test {
protected:
    Strings accesses() { return story(model_.journal()); }
    // The accesses so far, the journal then starting anew.
    Strings takeAccesses()
    {
        Strings done = accesses();
        model_.clearJournal();
        return done;
    }

    CameraModuleLogCapture log_;
    testing_support::SimulatedIsp bench_;
    sim::IspModel &model_ = bench_.model();
    FocusFeature focus_{bench_.isp()};
};

TEST_F(FocusFeatureTest, AnImageRoiWritesTheFourCornersOfTheAutoFocusRoiRelativeToIt)
{
    focus_.SetFocusAutoRoiWidth(200);
    focus_.SetFocusAutoRoiHeight(400);
    focus_.SetFocusAutoRoiOffsetY(250);
    model_.clearJournal();
    focus_.SetImageRoi({1000, 800, 100, 50});
    // X0 = (0 - 100) / 1000 clamped, X1 = 100 / 1000, Y0 = 200 / 800, Y1 = 600 / 800.
    EXPECT_EQ(accesses(), (Strings{"W 0x5062=0x0", "W 0x5066=0x666", "W 0x5064=0x1000", "W 0x5068=0x3000"}));
    EXPECT_EQ(log_.texts(Level::Verbose).back(), "FocusFeature::SetImageRoi(1000, 800, 100, 50)");
}

TEST_F(FocusFeatureTest, EachRoiSetterWritesTheCornersItMoves)
{
    focus_.SetImageRoi({1000, 800, 100, 50});
    focus_.SetFocusAutoRoiWidth(200);
    model_.clearJournal();
    struct Case {
        std::function<void(FocusFeature &)> set;
        Strings writes;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[](FocusFeature &f) { f.SetFocusAutoRoiOffsetX(600); },
         {"W 0x5062=0x2000", "W 0x5066=0x2ccd"},
         "SetFocusAutoRoiOffsetX(600)"}, // 0.5 and 0.7
        {[](FocusFeature &f) { f.SetFocusAutoRoiWidth(500); }, {"W 0x5066=0x4000"}, "SetFocusAutoRoiWidth(500)"},
        {[](FocusFeature &f) { f.SetFocusAutoRoiOffsetX(50); },
         {"W 0x5062=0x0", "W 0x5066=0x1ccd"},
         "SetFocusAutoRoiOffsetX(50)"}, // starts left of the image ROI; X1 = 450 / 1000
        {[](FocusFeature &f) { f.SetFocusAutoRoiHeight(400); },
         {"W 0x5068=0x1c00"},
         "SetFocusAutoRoiHeight(400)"}, // 350 / 800
        {[](FocusFeature &f) { f.SetFocusAutoRoiOffsetY(250); },
         {"W 0x5064=0x1000", "W 0x5068=0x3000"},
         "SetFocusAutoRoiOffsetY(250)"},
        {[](FocusFeature &f) { f.SetFocusAutoRoiOffsetY(0xFFFFFF00); },
         {"W 0x5064=0x0", "W 0x5068=0x785"},
         "SetFocusAutoRoiOffsetY(4294967040)"}, // wraps: Y0 = -306 / 800, Y1 = 94 / 800
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        c.set(focus_);
        EXPECT_EQ(takeAccesses(), c.writes);
        EXPECT_EQ(log_.texts(Level::Verbose).back(), c.line);
    }
}

TEST_F(FocusFeatureTest, BeforeAnyImageRoiAPositiveEdgeIsAtTheFarEndAndZeroAtTheNearOne)
{
    focus_.SetFocusAutoRoiOffsetX(10);
    EXPECT_EQ(takeAccesses(), (Strings{"W 0x5062=0x4000", "W 0x5066=0x4000"}));
    focus_.SetFocusAutoRoiOffsetY(0);
    EXPECT_EQ(takeAccesses(), (Strings{"W 0x5064=0x0", "W 0x5068=0x0"}));
}

TEST_F(FocusFeatureTest, TheRoiInUseIsReadBackInImagePixels)
{
    struct Case {
        ImageRoi image;
        std::uint16_t x0, x1, y0, y1; // signed 2.14
        std::int32_t offsetX, width, offsetY, height;
    };
    const std::vector<Case> cases = {
        {{1000, 800, 100, 50}, 0x1000, 0x3000, 0x1000, 0x4000, 350, 500, 250, 600},
        {{1001, 800, 0, 0}, 0x2000, 0x4000, 0x0000, 0x2000, 501, 500, 0, 400}, // lround(500.5)
        {{1000, 800, 100, 50}, 0xF000, 0x1000, 0xE000, 0x0000, -150, 500, -350, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offsetX);
        focus_.SetImageRoi(c.image);
        model_.setRegister(0x01B6, c.x0);
        model_.setRegister(0x01BA, c.x1);
        model_.setRegister(0x01B8, c.y0);
        model_.setRegister(0x01BC, c.y1);
        model_.clearJournal();
        EXPECT_EQ(focus_.GetCurrentFocusAutoRoiOffsetX(), static_cast<uint32_t>(c.offsetX));
        EXPECT_EQ(focus_.GetCurrentFocusAutoRoiWidth(), static_cast<uint32_t>(c.width));
        EXPECT_EQ(focus_.GetCurrentFocusAutoRoiOffsetY(), static_cast<uint32_t>(c.offsetY));
        EXPECT_EQ(focus_.GetCurrentFocusAutoRoiHeight(), static_cast<uint32_t>(c.height));
        const Strings reads = accesses();
        ASSERT_EQ(reads.size(), 6u);
        EXPECT_EQ(reads[0].substr(0, 8), "R 0x01b6");
        EXPECT_EQ(reads[1].substr(0, 8), "R 0x01b6") << "the width reads X0, then X1";
        EXPECT_EQ(reads[2].substr(0, 8), "R 0x01ba");
        EXPECT_EQ(reads[4].substr(0, 8), "R 0x01b8") << "the height reads Y0, then Y1";
        EXPECT_EQ(reads[5].substr(0, 8), "R 0x01bc");
    }
    const Strings debug = log_.texts(Level::Debug);
    ASSERT_GE(debug.size(), 8u);
    EXPECT_EQ(Strings(debug.end() - 8, debug.end()),
              (Strings{"GetCurrentFocusAutoRoiOffsetX()", "GetCurrentFocusAutoRoiOffsetX: -150",
                       "GetCurrentFocusAutoRoiWidth()", "GetCurrentFocusAutoRoiWidth: 500",
                       "GetCurrentFocusAutoRoiOffsetY()", "GetCurrentFocusAutoRoiOffsetY: -350",
                       "GetCurrentFocusAutoRoiHeight()", "GetCurrentFocusAutoRoiHeight: 400"}));
}

TEST_F(FocusFeatureTest, TheCurrentPositionAndStatusAreReadFromTheAfStatus)
{
    struct Case {
        std::uint16_t position;
        std::uint32_t expected;
    };
    for (const Case &c : {Case{40, 40}, Case{0xFFFB, 0}, Case{0x7FFF, 32767}}) {
        SCOPED_TRACE(c.position);
        model_.setRegister(0x01B0, c.position);
        EXPECT_EQ(focus_.GetCurrentFocusPosition(), c.expected);
        EXPECT_EQ(log_.texts(Level::Debug).back(),
                  "GetCurrentFocusPosition last focus position = " + std::to_string(c.expected));
    }
    model_.setRegister(0x01B2, 0x0002);
    EXPECT_EQ(focus_.GetCurrentFocusAutoStatus(), FocusAutoStatus::Busy);
    EXPECT_EQ(log_.texts(Level::Debug).back(), "GetCurrentFocusAutoStatus status = Busy");
    model_.setRegister(0x01B2, 0xFFFD);
    EXPECT_EQ(focus_.GetCurrentFocusAutoStatus(), FocusAutoStatus::Ready);
    EXPECT_EQ(log_.texts(Level::Debug).back(), "GetCurrentFocusAutoStatus status = Ready");
}

TEST_F(FocusFeatureTest, ThePositionReachesTheIspOnlyWhileTheFocusIsOff)
{
    model_.setRegister(0x5058, 0x1010);
    model_.setRegister(0x505C, 0xAB00);
    focus_.SetFocusAuto(AutoMode::Continuous);
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x1010", "W 0x5058=0x1018"}));
    focus_.SetFocusPosition(40);
    EXPECT_EQ(takeAccesses(), Strings{}) << "only stored";
    focus_.SetFocusAuto(AutoMode::Off);
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x1018", "W 0x5058=0x1013"})) << "the mode, not the position";
    focus_.SetFocusPosition(41);
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x505c=0xab00", "W 0x505c=0xab29"}));
    focus_.SetFocusAuto(AutoMode::Once);
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x1013", "W 0x5058=0x1015"}));
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetFocusAuto(Continuous)", "SetCtrlMode(8)", "SetFocusPosition(40)", "SetFocusAuto(Off)",
                       "SetCtrlMode(3)", "SetFocusPosition(41)", "SetFocusAuto(Once)", "SetCtrlMode(5)"}));
}

TEST_F(FocusFeatureTest, ATestPatternHoldsTheAfInItsFixedModeAndGetsModeAndPositionBackAfterwards)
{
    focus_.PrepareBeforeTestPattern();
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x0", "W 0x5058=0x3"}));
    focus_.SetFocusAuto(AutoMode::Once);
    focus_.SetFocusPosition(40);
    EXPECT_EQ(takeAccesses(), Strings{}) << "only stored during the pattern";
    focus_.SetFocusAutoRoiMode(true);
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x3", "W 0x5058=0x13"})) << "the ROI mode is written at once";
    focus_.SetFocusAutoRoiOffsetX(0);
    EXPECT_EQ(takeAccesses(), (Strings{"W 0x5062=0x0", "W 0x5066=0x0"})) << "and so is the ROI";

    focus_.RestoreAfterTestPattern();
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x13", "W 0x5058=0x15", "R 0x505c=0x0", "W 0x505c=0x28"}));
    focus_.SetFocusAuto(AutoMode::Off);
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x15", "W 0x5058=0x13"})) << "written at once again";
    focus_.SetFocusAutoRoiMode(false);
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x13", "W 0x5058=0x3"}));

    const Strings verbose = log_.texts(Level::Verbose);
    EXPECT_EQ(verbose.front(), "FocusFeature::PrepareBeforeTestPattern()");
    EXPECT_NE(std::find(verbose.begin(), verbose.end(), "FocusFeature::RestoreAfterTestPattern()"), verbose.end());
    EXPECT_NE(std::find(verbose.begin(), verbose.end(), "SetFocusAutoRoiMode(Manual)"), verbose.end());
    EXPECT_EQ(verbose.back(), "SetFocusAutoRoiMode(Auto)");
}

TEST_F(FocusFeatureTest, APositionBeyondTheRegisterIsRefusedBeforeItIsStoredWhetherWrittenOrNot)
{
    struct Case {
        std::uint32_t position;
        bool duringTestPattern;
        std::string text;
    };
    const std::vector<Case> cases = {
        {256, false, "Af_manual_pos_POS: Value 256 outside range 0...255."},
        {300, true, "Af_manual_pos_POS: Value 300 outside range 0...255."},
        {0xFFFFFFFF, false, "Af_manual_pos_POS: Value -1 outside range 0...255."},
    };
    focus_.SetFocusPosition(40);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.duringTestPattern)
            focus_.PrepareBeforeTestPattern();
        model_.clearJournal();
        try {
            focus_.SetFocusPosition(c.position);
            ADD_FAILURE() << "not refused";
        } catch (const std::range_error &error) {
            EXPECT_EQ(error.what(), c.text);
        }
        EXPECT_EQ(log_.texts(Level::Error).back(), c.text);
        EXPECT_EQ(takeAccesses(), Strings{}) << "nothing written";
        if (!c.duringTestPattern)
            focus_.PrepareBeforeTestPattern();
        focus_.RestoreAfterTestPattern();
        const Strings restored = takeAccesses();
        ASSERT_FALSE(restored.empty());
        EXPECT_EQ(restored.back(), "W 0x505c=0x28") << "the stored position is still 40";
        focus_.SetFocusPosition(41);
        EXPECT_EQ(takeAccesses().back(), "W 0x505c=0x29") << "the restore ended the pattern";
        focus_.SetFocusPosition(40);
    }
}

TEST_F(FocusFeatureTest, IspInitialisationClearsOnlyAfControlBit12)
{
    model_.setRegister(0x5058, 0x1015);
    focus_.OnFirmwareLoaded();
    EXPECT_EQ(takeAccesses(), Strings{});
    focus_.OnIspInitialized();
    EXPECT_EQ(takeAccesses(), (Strings{"R 0x5058=0x1015", "W 0x5058=0x15"}));
    EXPECT_TRUE(log_.texts().empty());
}

TEST_F(FocusFeatureTest, ABusFailureStopsTheCornerWritesAndKeepsTheImageRoi)
{
    model_.failAccess(2);
    EXPECT_THROW(focus_.SetImageRoi({1000, 800, 100, 50}), std::runtime_error);
    EXPECT_EQ(takeAccesses(), (Strings{"W 0x5062=0x0", "W 0x5066=0x0 refused"}));
    model_.setRegister(0x01B6, 0x2000);
    EXPECT_EQ(focus_.GetCurrentFocusAutoRoiOffsetX(), 600u) << "the image ROI was stored";
}

} // namespace
} // namespace camera_module_test
