#include "camera_module/focus_feature.h"

#include <algorithm>
#include <cmath>

#include "camera_module/camera_module_log.h"
#include "camera_module/feature_value_texts.h"
#include "isp_registers/core/range_refusal.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::Hex;
using camera_module_log::LoggerLevel;

// The values of AF_CTRL's MODE field for each requested mode; a test
// pattern uses the one of Off.
constexpr uint32_t AfModeOff = 3;
constexpr uint32_t AfModeOnce = 5;
constexpr uint32_t AfModeContinuous = 8;

// The largest position the 8-bit POS field of AF_MANUAL_POS takes.
constexpr int32_t MaxFocusPosition = 255;

uint32_t AfModeOf(AutoMode mode)
{
    switch (mode) {
    case AutoMode::Once:
        return AfModeOnce;
    case AutoMode::Continuous:
        return AfModeContinuous;
    default:
        return AfModeOff;
    }
}

// A position the register would refuse takes the register's own error path
// (logged, then std::range_error), so that it is refused whether or not it
// is written now.
void RefusePositionOutsideRegister(uint32_t position)
{
    // Shown as the register API shows its int argument.
    const auto shown = static_cast<int32_t>(position);
    if (position > static_cast<uint32_t>(MaxFocusPosition))
        isp::refuseInteger("Af_manual_pos_POS", shown, 0, MaxFocusPosition);
}

// One edge of the auto-focus ROI as a fraction of the image ROI: the edge
// at `start` + `extent` against the image's `offset` and `size`, clamped to
// the image. The distance wraps in 32 bits and counts as signed.
double NormalisedEdge(uint32_t start, uint32_t extent, uint32_t offset, uint32_t size)
{
    const auto distance = static_cast<int32_t>(start + extent - offset);
    const auto imageSize = static_cast<int32_t>(size);
    if (imageSize == 0)
        return distance > 0 ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(distance) / imageSize, 0.0, 1.0);
}

// A normalised edge read back from the ISP, in image pixels; wraps in 32
// bits.
uint32_t PixelOf(double edge, uint32_t offset, uint32_t size)
{
    const auto imageSize = static_cast<double>(static_cast<int32_t>(size));
    return offset + static_cast<uint32_t>(std::lround(imageSize * edge));
}

FocusAutoRoiMode RoiModeOf(bool manual)
{
    return manual ? FocusAutoRoiMode::Manual : FocusAutoRoiMode::Auto;
}

} // namespace

FocusFeature::FocusFeature(IspSensor &isp, std::string device) : DeviceLogging(std::move(device)), isp_(&isp) {}

void FocusFeature::OnIspInitialized()
{
    isp_->set_AF_CTRL_bit12(false);
}

void FocusFeature::SetImageRoi(const ImageRoi &roi)
{
    log(LoggerLevel::Verbose, "FocusFeature::SetImageRoi(", roi.width, ", ", roi.height, ", ", roi.offsetX, ", ",
        roi.offsetY, ")");
    imageRoi_ = roi;
    ApplyAutoFocusRoiX0();
    ApplyAutoFocusRoiX1();
    ApplyAutoFocusRoiY0();
    ApplyAutoFocusRoiY1();
}

void FocusFeature::PrepareBeforeTestPattern()
{
    log(LoggerLevel::Verbose, "FocusFeature::PrepareBeforeTestPattern()");
    testPatternActive_ = true;
    SetCtrlMode(AfModeOff);
}

void FocusFeature::RestoreAfterTestPattern()
{
    log(LoggerLevel::Verbose, "FocusFeature::RestoreAfterTestPattern()");
    ApplyFocusAuto();
    ApplyFocusPosition();
    testPatternActive_ = false;
}

void FocusFeature::SetFocusAuto(AutoMode mode)
{
    log(LoggerLevel::Verbose, "SetFocusAuto(", mode, ")");
    focusAuto_ = mode;
    if (!testPatternActive_)
        ApplyFocusAuto();
}

void FocusFeature::SetFocusPosition(uint32_t position)
{
    log(LoggerLevel::Verbose, "SetFocusPosition(", position, ")");
    RefusePositionOutsideRegister(position);
    focusPosition_ = position;
    if (focusAuto_ == AutoMode::Off && !testPatternActive_)
        ApplyFocusPosition();
}

void FocusFeature::SetFocusAutoRoiMode(bool manual)
{
    log(LoggerLevel::Verbose, "SetFocusAutoRoiMode(", RoiModeOf(manual), ")");
    isp_->set_AF_CTRL_bit4(manual);
}

void FocusFeature::SetFocusAutoRoiWidth(uint32_t width)
{
    log(LoggerLevel::Verbose, "SetFocusAutoRoiWidth(", width, ")");
    autoFocusRoi_.width = width;
    ApplyAutoFocusRoiX1();
}

void FocusFeature::SetFocusAutoRoiHeight(uint32_t height)
{
    log(LoggerLevel::Verbose, "SetFocusAutoRoiHeight(", height, ")");
    autoFocusRoi_.height = height;
    ApplyAutoFocusRoiY1();
}

void FocusFeature::SetFocusAutoRoiOffsetX(uint32_t offsetX)
{
    log(LoggerLevel::Verbose, "SetFocusAutoRoiOffsetX(", offsetX, ")");
    autoFocusRoi_.offsetX = offsetX;
    ApplyAutoFocusRoiX0();
    ApplyAutoFocusRoiX1();
}

void FocusFeature::SetFocusAutoRoiOffsetY(uint32_t offsetY)
{
    log(LoggerLevel::Verbose, "SetFocusAutoRoiOffsetY(", offsetY, ")");
    autoFocusRoi_.offsetY = offsetY;
    ApplyAutoFocusRoiY0();
    ApplyAutoFocusRoiY1();
}

uint32_t FocusFeature::GetCurrentFocusPosition()
{
    log(LoggerLevel::Debug, "GetCurrentFocusPosition()");
    const double position = isp_->get_REG_01B0();
    const uint32_t result = position < 0.0 ? 0 : static_cast<uint32_t>(position);
    log(LoggerLevel::Debug, "GetCurrentFocusPosition last focus position = ", result);
    return result;
}

FocusAutoStatus FocusFeature::GetCurrentFocusAutoStatus()
{
    log(LoggerLevel::Debug, "GetCurrentFocusAutoStatus()");
    const FocusAutoStatus status = isp_->get_REG_01B2_bit1() != 0 ? FocusAutoStatus::Busy : FocusAutoStatus::Ready;
    log(LoggerLevel::Debug, "GetCurrentFocusAutoStatus status = ", status);
    return status;
}

uint32_t FocusFeature::GetCurrentFocusAutoRoiWidth()
{
    log(LoggerLevel::Debug, "GetCurrentFocusAutoRoiWidth()");
    const uint32_t left = PixelOf(isp_->get_REG_01B6(), imageRoi_.offsetX, imageRoi_.width);
    const uint32_t right = PixelOf(isp_->get_REG_01BA(), imageRoi_.offsetX, imageRoi_.width);
    const uint32_t width = right - left;
    log(LoggerLevel::Debug, "GetCurrentFocusAutoRoiWidth: ", static_cast<int32_t>(width));
    return width;
}

uint32_t FocusFeature::GetCurrentFocusAutoRoiHeight()
{
    log(LoggerLevel::Debug, "GetCurrentFocusAutoRoiHeight()");
    const uint32_t top = PixelOf(isp_->get_REG_01B8(), imageRoi_.offsetY, imageRoi_.height);
    const uint32_t bottom = PixelOf(isp_->get_REG_01BC(), imageRoi_.offsetY, imageRoi_.height);
    const uint32_t height = bottom - top;
    log(LoggerLevel::Debug, "GetCurrentFocusAutoRoiHeight: ", static_cast<int32_t>(height));
    return height;
}

uint32_t FocusFeature::GetCurrentFocusAutoRoiOffsetX()
{
    log(LoggerLevel::Debug, "GetCurrentFocusAutoRoiOffsetX()");
    const uint32_t offsetX = PixelOf(isp_->get_REG_01B6(), imageRoi_.offsetX, imageRoi_.width);
    log(LoggerLevel::Debug, "GetCurrentFocusAutoRoiOffsetX: ", static_cast<int32_t>(offsetX));
    return offsetX;
}

uint32_t FocusFeature::GetCurrentFocusAutoRoiOffsetY()
{
    log(LoggerLevel::Debug, "GetCurrentFocusAutoRoiOffsetY()");
    const uint32_t offsetY = PixelOf(isp_->get_REG_01B8(), imageRoi_.offsetY, imageRoi_.height);
    log(LoggerLevel::Debug, "GetCurrentFocusAutoRoiOffsetY: ", static_cast<int32_t>(offsetY));
    return offsetY;
}

void FocusFeature::SetCtrlMode(uint32_t mode)
{
    log(LoggerLevel::Verbose, "SetCtrlMode(", Hex{mode}, ")");
    isp_->set_Af_ctrl_MODE(static_cast<int32_t>(mode));
}

void FocusFeature::ApplyFocusAuto()
{
    SetCtrlMode(AfModeOf(focusAuto_));
}

void FocusFeature::ApplyFocusPosition()
{
    isp_->set_Af_manual_pos_POS(static_cast<int32_t>(focusPosition_));
}

void FocusFeature::ApplyAutoFocusRoiX0()
{
    isp_->set_AF_MANUAL_UROI_X0(NormalisedEdge(autoFocusRoi_.offsetX, 0, imageRoi_.offsetX, imageRoi_.width));
}

void FocusFeature::ApplyAutoFocusRoiX1()
{
    isp_->set_AF_MANUAL_UROI_X1(
        NormalisedEdge(autoFocusRoi_.offsetX, autoFocusRoi_.width, imageRoi_.offsetX, imageRoi_.width));
}

void FocusFeature::ApplyAutoFocusRoiY0()
{
    isp_->set_AF_MANUAL_UROI_Y0(NormalisedEdge(autoFocusRoi_.offsetY, 0, imageRoi_.offsetY, imageRoi_.height));
}

void FocusFeature::ApplyAutoFocusRoiY1()
{
    isp_->set_AF_MANUAL_UROI_Y1(
        NormalisedEdge(autoFocusRoi_.offsetY, autoFocusRoi_.height, imageRoi_.offsetY, imageRoi_.height));
}
