// Image geometry and pixel format of the ISP's PREVIEW output: the image
// size, the crop window on the sensor with the line time that goes with it,
// and the output format of a PFNC pixel format.

#include <cmath>
#include <cstdint>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "camera_module/camera_module_ap1302.h"
#include "camera_module/camera_module_log.h"
#include "camera_module/isp_busy_wait.h"
#include "capture/pfnc.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::Hex;
using camera_module_log::LoggerLevel;

// ATOMIC: open a bracket, and close it to apply what it recorded.
constexpr std::int32_t AtomicOpen = 1;
constexpr std::int32_t AtomicApplyWhileStreaming = 3;
constexpr std::int32_t AtomicApply = 7;
constexpr const char *RecordedDataStillBusy = "ISP is still waiting until all recorded data is written.";

// The line time the ISP needs at half scale on two lanes, when its sensor
// clock runs at 1200 and its status register 0x004E reads at most 425.
constexpr float HalfScale = 0.5f;
constexpr std::uint32_t LineTimeLaneCount = 2;
constexpr std::uint16_t LineTimeStatusLimit = 425;
constexpr double LineTimeSensorClock = 1200.0;
constexpr double LineTimePerPixel = 0.006668875;
constexpr double LineTimeBase = 0.4984;
// The ISP chooses the line time itself.
constexpr double LineTimeOfTheIsp = 0.0;

struct OutputFormat {
    std::uint32_t pfnc;
    std::int32_t previewOutFmt;
};

constexpr OutputFormat OutputFormats[] = {
    {Pfnc::Mono8, 0x8A},
    {Pfnc::BayerGR8, 0x8A},
    {Pfnc::Mono10, 0x9A},
    {Pfnc::BayerGR10, 0x9A},
    {Pfnc::YUV422_8_UYVY, 0x50},
    {Pfnc::YUV422_8, 0x50},
    {Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, 0x51},
};

// The sensor pixels an axis of the crop window spans, from its start.
float CropEnd(std::uint32_t size, std::uint32_t offset, float scale)
{
    return std::fma(static_cast<float>(size), scale, static_cast<float>(offset));
}

} // namespace

// An open ATOMIC bracket: opened on construction, closed by Close or, when
// an error leaves the operation first, by the destructor, which reports a
// failure to close instead of throwing it.
class CameraModuleAP1302::AtomicUpdate {
public:
    explicit AtomicUpdate(CameraModuleAP1302 &module) : module_(module) { module_.BeginAtomicUpdate(); }
    ~AtomicUpdate()
    {
        if (closed_)
            return;
        try {
            module_.EndAtomicUpdate();
        } catch (const std::exception &error) {
            module_.log(LoggerLevel::Error, "EndAtomicUpdate failed: ", error.what());
        }
    }
    AtomicUpdate(const AtomicUpdate &) = delete;
    AtomicUpdate &operator=(const AtomicUpdate &) = delete;

    void Close()
    {
        closed_ = true;
        module_.EndAtomicUpdate();
    }

private:
    CameraModuleAP1302 &module_;
    bool closed_ = false;
};

void CameraModuleAP1302::SetWidth(uint32_t width)
{
    log(LoggerLevel::Verbose, "SetWidth", "(", width, ")");
    isp_->set_PREVIEW_WIDTH(static_cast<std::int32_t>(width));
    width_ = width;
    NotifyRoiObservers();
}

void CameraModuleAP1302::SetHeight(uint32_t height)
{
    log(LoggerLevel::Verbose, "SetHeight", "(", height, ")");
    isp_->set_PREVIEW_HEIGHT(static_cast<std::int32_t>(height));
    height_ = height;
    NotifyRoiObservers();
}

void CameraModuleAP1302::SetOffsetX(uint32_t offsetX)
{
    log(LoggerLevel::Verbose, "SetOffsetX", "(", offsetX, ")");
    const CropAxis axis = CropAxisX(width_, offsetX, scalingFactor_);
    offsetX_ = offsetX;
    AtomicUpdate update(*this);
    SetRoiX(axis);
    update.Close();
    NotifyRoiObservers();
}

void CameraModuleAP1302::SetOffsetY(uint32_t offsetY)
{
    log(LoggerLevel::Verbose, "SetOffsetY", "(", offsetY, ")");
    const CropAxis axis = CropAxisY(height_, offsetY, scalingFactor_);
    offsetY_ = offsetY;
    AtomicUpdate update(*this);
    SetRoiY(axis);
    update.Close();
    NotifyRoiObservers();
}

// Size and offsets stay as they are, so the ROI observers are not told.
void CameraModuleAP1302::SetScalingFactor(float factor)
{
    log(LoggerLevel::Verbose, "SetScalingFactor", "(", static_cast<double>(factor), ")");
    const CropAxis axisX = CropAxisX(width_, offsetX_, factor);
    const CropAxis axisY = CropAxisY(height_, offsetY_, factor);
    // The line time is 0 or positive, and the register takes any such value
    // (saturating), so it needs no check of its own.
    const double lineTime = LineTimeFor(factor);
    scalingFactor_ = factor;
    AtomicUpdate update(*this);
    isp_->set_PREVIEW_LINE_TIME(lineTime);
    SetRoiX(axisX);
    SetRoiY(axisY);
    update.Close();
}

void CameraModuleAP1302::SetPixelFormat(uint32_t pfncCode)
{
    log(LoggerLevel::Verbose, "SetPixelFormat", "(0x", Hex{pfncCode}, ")");
    for (const OutputFormat &format : OutputFormats) {
        if (format.pfnc == pfncCode) {
            isp_->set_PREVIEW_OUT_FMT(format.previewOutFmt);
            return;
        }
    }
    log(LoggerLevel::Error, "SetPixelFormat", " Ignore unsupported PFNC pixel format 0x", Hex{pfncCode});
    std::ostringstream text;
    text << "Unsupported PFNC pixel format 0x" << Hex{pfncCode};
    throw std::invalid_argument(text.str());
}

CameraModuleAP1302::CropAxis CameraModuleAP1302::CropAxisX(uint32_t size, uint32_t offset, float scale) const
{
    const CropAxis axis{static_cast<double>(offset) / sensorWidth_,
                        static_cast<double>(CropEnd(size, offset, scale)) / sensorWidth_};
    isp_->check_PREVIEW_ROI_X0(axis.start);
    isp_->check_PREVIEW_ROI_X1(axis.end);
    return axis;
}

CameraModuleAP1302::CropAxis CameraModuleAP1302::CropAxisY(uint32_t size, uint32_t offset, float scale) const
{
    const CropAxis axis{static_cast<double>(offset) / sensorHeight_,
                        static_cast<double>(CropEnd(size, offset, scale)) / sensorHeight_};
    isp_->check_PREVIEW_ROI_Y0(axis.start);
    isp_->check_PREVIEW_ROI_Y1(axis.end);
    return axis;
}

void CameraModuleAP1302::SetRoiX(const CropAxis &axis)
{
    isp_->set_PREVIEW_ROI_X0(axis.start);
    isp_->set_PREVIEW_ROI_X1(axis.end);
}

void CameraModuleAP1302::SetRoiY(const CropAxis &axis)
{
    isp_->set_PREVIEW_ROI_Y0(axis.start);
    isp_->set_PREVIEW_ROI_Y1(axis.end);
}

// Reads the sensor clock only when everything else asks for the special
// line time.
double CameraModuleAP1302::LineTimeFor(float scale)
{
    const bool specialCase = isp_->get_REG_004E() <= LineTimeStatusLimit && scale == HalfScale &&
                             csiConfiguration_.laneCount == LineTimeLaneCount;
    if (!specialCase || isp_->get_REG_0068() != LineTimeSensorClock)
        return LineTimeOfTheIsp;
    return std::fma(static_cast<double>(width_), LineTimePerPixel, LineTimeBase) / static_cast<double>(scale);
}

void CameraModuleAP1302::NotifyRoiObservers()
{
    log(LoggerLevel::Verbose, "NotifyRoiObservers", "()");
    const ImageRoi roi{width_, height_, offsetX_, offsetY_};
    for (IRoiObserver *observer : roiObservers_)
        observer->SetImageRoi(roi);
}

void CameraModuleAP1302::WaitForRecordedDataWritten()
{
    WaitWhileIspBusy(
        clock_, [this] { return isp_->get_ATOMIC_bit0() != 0; }, RecordedDataStillBusy, deviceLog());
}

void CameraModuleAP1302::BeginAtomicUpdate()
{
    WaitForRecordedDataWritten();
    isp_->set_ATOMIC(AtomicOpen);
}

void CameraModuleAP1302::EndAtomicUpdate()
{
    isp_->set_ATOMIC(acquisitionActive_ ? AtomicApplyWhileStreaming : AtomicApply);
}
