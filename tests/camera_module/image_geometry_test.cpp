// The image geometry and pixel format of a started camera module against the
// simulated ISP's journal: crop-window changes inside one ATOMIC bracket
// (closed with 7, or 3 while streaming), closed also when a write fails, the
// line time of half scale on two lanes, the output format of each PFNC code,
// the ROI observers told of size and offset changes, and refusals (a crop
// window out of range, an ISP that never takes the previous change, an
// unknown pixel format) that write nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/camera_module/started_module_test.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;
using Call = std::function<void(CameraModuleAP1302 &)>;

constexpr std::uint16_t IspStatus004E = 0x004E;
constexpr std::uint16_t SensorClock0068 = 0x0068;
constexpr const char *RecordedDataStillBusy = "ISP is still waiting until all recorded data is written.";

Strings writesOf(const std::vector<sim::IspAccess> &journal)
{
    Strings writes;
    for (const std::string &access : story(journal))
        if (access.front() == 'W')
            writes.push_back(access);
    return writes;
}

bool reads(const std::vector<sim::IspAccess> &journal, std::uint16_t address)
{
    for (const sim::IspAccess &access : journal)
        if (access.operation == sim::IspAccess::Operation::Read && access.address == address)
            return true;
    return false;
}

// The module's geometry starts at half the sensor (2104 x 1560 pixels, no
// offset, scaling factor 1) with the journal and the log cleared.
class ImageGeometryTest : public StartedModuleTest {
protected:
    void SetUp() override
    {
        StartedModuleTest::SetUp();
        setHalfSensorSize(*module_);
    }

    void setHalfSensorSize(CameraModuleAP1302 &module)
    {
        module.SetWidth(2104);
        module.SetHeight(1560);
        model_.clearJournal();
        log_.clear();
    }

    Strings writes() { return writesOf(model_.journal()); }
};

TEST_F(ImageGeometryTest, CropWindowChangesAreWrittenInsideOneAtomicBracket)
{
    const struct {
        const char *what;
        Call call;
        Strings cropWrites;
    } cases[] = {
        {"offset x",
         [](CameraModuleAP1302 &module) { module.SetOffsetX(1052); },
         {"W 0x2004=0x1000", "W 0x2008=0x3000"}},
        {"offset y",
         [](CameraModuleAP1302 &module) { module.SetOffsetY(780); },
         {"W 0x2006=0x1000", "W 0x200a=0x3000"}},
        // With the offsets above: x 0.25 .. 0.5, y 0.25 .. 0.5.
        {"scaling factor",
         [](CameraModuleAP1302 &module) { module.SetScalingFactor(0.5f); },
         {"W 0x201c=0x0", "W 0x2004=0x1000", "W 0x2008=0x2000", "W 0x2006=0x1000", "W 0x200a=0x2000"}},
    };
    for (bool streaming : {false, true}) {
        module_->SetScalingFactor(1.0f);
        module_->SetOffsetX(0);
        module_->SetOffsetY(0);
        if (streaming)
            module_->AcquisitionStart();
        for (const auto &testCase : cases) {
            SCOPED_TRACE(std::string(testCase.what) + (streaming ? " while streaming" : ""));
            model_.clearJournal();
            testCase.call(*module_);
            Strings expected{"W 0x1184=0x1"};
            expected.insert(expected.end(), testCase.cropWrites.begin(), testCase.cropWrites.end());
            expected.push_back(streaming ? "W 0x1184=0x3" : "W 0x1184=0x7");
            EXPECT_EQ(writes(), expected);
            const Strings accesses = story(model_.journal());
            ASSERT_GT(accesses.size(), expected.size());
            EXPECT_EQ(accesses[accesses.size() - expected.size() - 1].rfind("R 0x1184=", 0), 0u)
                << "the bracket opens after the wait for the recorded data";
        }
    }
    EXPECT_TRUE(log_.texts(Level::Error).empty());
}

// The bracket opened is closed when a write inside it fails, and the failure
// reaches the caller.
TEST_F(ImageGeometryTest, AFailedWriteInsideTheBracketStillClosesIt)
{
    model_.failAccess(3); // the wait's read, ATOMIC 1, then PREVIEW_ROI_X0
    EXPECT_ANY_THROW(module_->SetOffsetX(1052));
    EXPECT_EQ(writes(), (Strings{"W 0x1184=0x1", "W 0x2004=0x1000 refused", "W 0x1184=0x7"}));
    EXPECT_EQ(log_.count("NotifyRoiObservers()"), 0u);
}

TEST_F(ImageGeometryTest, RefusedCropWindowsOpenNoBracketAndAreNotKept)
{
    const struct {
        const char *what;
        Call call;
        const char *error;
    } cases[] = {
        {"offset x past the right end", [](CameraModuleAP1302 &module) { module.SetOffsetX(8000); },
         "PREVIEW_ROI_X1: Value 2.40112 outside range -2...1.99994."},
        {"offset y past the bottom", [](CameraModuleAP1302 &module) { module.SetOffsetY(7000); },
         "PREVIEW_ROI_Y0: Value 2.24359 outside range -2...1.99994."},
        {"offset x of 2 exactly", [](CameraModuleAP1302 &module) { module.SetOffsetX(8416); },
         "PREVIEW_ROI_X0: Value 2 outside range -2...1.99994."},
        {"scaling factor too large", [](CameraModuleAP1302 &module) { module.SetScalingFactor(4.0f); },
         "PREVIEW_ROI_X1: Value 2 outside range -2...1.99994."},
        {"scaling factor too negative", [](CameraModuleAP1302 &module) { module.SetScalingFactor(-4.5f); },
         "PREVIEW_ROI_X1: Value -2.25 outside range -2...1.99994."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        model_.clearJournal();
        log_.clear();
        try {
            testCase.call(*module_);
            ADD_FAILURE() << "no error";
        } catch (const std::range_error &error) {
            EXPECT_STREQ(error.what(), testCase.error);
        }
        EXPECT_TRUE(model_.journal().empty()) << "the bracket was opened";
        EXPECT_EQ(log_.texts(Level::Error), Strings{testCase.error});
        EXPECT_EQ(log_.count("NotifyRoiObservers()"), 0u);
    }
    // The crop window is still the one of offset 0 and scaling factor 1.
    model_.clearJournal();
    module_->SetScalingFactor(1.0f);
    EXPECT_EQ(writes(), (Strings{"W 0x1184=0x1", "W 0x201c=0x0", "W 0x2004=0x0", "W 0x2008=0x2000", "W 0x2006=0x0",
                                 "W 0x200a=0x2000", "W 0x1184=0x7"}));
}

// An ISP that never finishes writing the previous bracket's data fails the
// change after the time limit, before the bracket opens.
TEST_F(ImageGeometryTest, AnIspStuckWritingRecordedDataFailsTheChangeWithNothingWritten)
{
    model_.setBusyStuck(sim::IspModel::BusyBit::RecordedData, true);
    const Call calls[] = {
        [](CameraModuleAP1302 &module) { module.SetOffsetX(1052); },
        [](CameraModuleAP1302 &module) { module.SetOffsetY(780); },
        [](CameraModuleAP1302 &module) { module.SetScalingFactor(0.5f); },
    };
    for (const Call &call : calls) {
        model_.clearJournal();
        log_.clear();
        try {
            call(*module_);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), RecordedDataStillBusy);
        }
        EXPECT_TRUE(writes().empty());
        EXPECT_GT(model_.journal().size(), 1000u) << "polled until the time limit";
        EXPECT_EQ(log_.texts(Level::Error), Strings{RecordedDataStillBusy});
        EXPECT_EQ(log_.count("NotifyRoiObservers()"), 0u);
    }
}

// Half scale on two lanes with the ISP's status at most 425 and its sensor
// clock at 1200 needs a line time of its own; the sensor clock is read only
// when everything else asks for it.
TEST_F(ImageGeometryTest, TheLineTimeOfHalfScaleOnTwoLanes)
{
    const struct {
        const char *what;
        std::uint32_t status;
        std::uint32_t lanes;
        double sensorClock;
        float factor;
        const char *lineTimeWrite;
        bool readsSensorClock;
    } cases[] = {
        {"the special case", 400, 2, 1200.0, 0.5f, "W 0x201c=0x391f3f", true},
        {"status at its limit", 425, 2, 1200.0, 0.5f, "W 0x201c=0x391f3f", true},
        {"status above its limit", 426, 2, 1200.0, 0.5f, "W 0x201c=0x0", false},
        {"one lane", 400, 1, 1200.0, 0.5f, "W 0x201c=0x0", false},
        {"another sensor clock", 400, 2, 1000.0, 0.5f, "W 0x201c=0x0", true},
        {"another scaling factor", 400, 2, 1200.0, 0.6f, "W 0x201c=0x0", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        mcm::CsiConfiguration csi = bench_.csi();
        csi.laneCount = testCase.lanes;
        CameraModuleOptions options;
        options.triggerFeatureFactory = [](IspSensor &isp) { return CreateTriggerFeature(isp); };
        CameraModuleAP1302 module(bench_.microcontroller(), csi, options, clock_);
        module.Initialize();
        module.SetWidth(4208);
        module.SetHeight(3120);
        model_.setRegister(IspStatus004E, testCase.status);
        model_.setRegister(SensorClock0068, static_cast<std::uint32_t>(testCase.sensorClock * 65536));
        model_.clearJournal();

        module.SetScalingFactor(testCase.factor);
        const Strings written = writes();
        ASSERT_GE(written.size(), 2u);
        EXPECT_EQ(written[1], testCase.lineTimeWrite);
        EXPECT_EQ(reads(model_.journal(), SensorClock0068), testCase.readsSensorClock);
    }
}

TEST_F(ImageGeometryTest, TheSizeIsWrittenAloneAndLeavesTheCropWindow)
{
    module_->SetWidth(640);
    module_->SetHeight(480);
    EXPECT_EQ(writes(), (Strings{"W 0x2000=0x280", "W 0x2002=0x1e0"}));
    EXPECT_EQ(log_.count("SetWidth(640)"), 1u);
    EXPECT_EQ(log_.count("SetHeight(480)"), 1u);

    model_.clearJournal();
    EXPECT_THROW(module_->SetWidth(65536), std::range_error);
    EXPECT_TRUE(model_.journal().empty());
}

TEST_F(ImageGeometryTest, EachSupportedPixelFormatSelectsItsOutputFormat)
{
    const struct {
        std::uint32_t pfnc;
        const char *logged;
        const char *written;
    } formats[] = {
        {0x01080001, "SetPixelFormat(0x1080001)", "W 0x2012=0x8a"}, // Mono8
        {0x01080008, "SetPixelFormat(0x1080008)", "W 0x2012=0x8a"}, // BayerGR8
        {0x01100003, "SetPixelFormat(0x1100003)", "W 0x2012=0x9a"}, // Mono10
        {0x0110000C, "SetPixelFormat(0x110000c)", "W 0x2012=0x9a"}, // BayerGR10
        {0x0210001F, "SetPixelFormat(0x210001f)", "W 0x2012=0x50"}, // YUV422_8_UYVY
        {0x02100032, "SetPixelFormat(0x2100032)", "W 0x2012=0x50"}, // YUV422_8
        {0x020C0112, "SetPixelFormat(0x20c0112)", "W 0x2012=0x51"}, // YCbCr420_8_YY_CbCr_Semiplanar
    };
    for (const auto &format : formats) {
        SCOPED_TRACE(format.logged);
        model_.clearJournal();
        log_.clear();
        module_->SetPixelFormat(format.pfnc);
        EXPECT_EQ(writes(), Strings{format.written});
        EXPECT_EQ(log_.texts(Level::Verbose), Strings{format.logged});
    }
}

TEST_F(ImageGeometryTest, AnUnsupportedPixelFormatIsRefusedWithNothingWritten)
{
    const std::uint32_t rgb8 = 0x02180014;
    try {
        module_->SetPixelFormat(rgb8);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Unsupported PFNC pixel format 0x2180014");
    }
    EXPECT_TRUE(model_.journal().empty());
    EXPECT_EQ(log_.texts(Level::Error), Strings{"SetPixelFormat Ignore unsupported PFNC pixel format 0x2180014"});
}

class ImageGeometryObserverTest : public ImageGeometryTest {
protected:
    ImageGeometryObserverTest() { withFocusFeature_ = true; }

    Strings roisTold()
    {
        Strings told;
        for (const std::string &text : log_.texts(Level::Verbose))
            if (text.rfind("FocusFeature::SetImageRoi(", 0) == 0)
                told.push_back(text);
        return told;
    }
};

TEST_F(ImageGeometryObserverTest, TheRoiObserversAreToldOfEverySizeAndOffsetChange)
{
    module_->SetWidth(640);
    module_->SetHeight(480);
    module_->SetOffsetX(1052);
    module_->SetOffsetY(780);
    module_->SetScalingFactor(2.0f);
    EXPECT_EQ(
        roisTold(),
        (Strings{"FocusFeature::SetImageRoi(640, 1560, 0, 0)", "FocusFeature::SetImageRoi(640, 480, 0, 0)",
                 "FocusFeature::SetImageRoi(640, 480, 1052, 0)", "FocusFeature::SetImageRoi(640, 480, 1052, 780)"}));
}

} // namespace
} // namespace camera_module_test
