#pragma once

#include <cstdint>
#include <string>

#include "camera_module/camera_module_hooks.h"
#include "camera_module/camera_module_log.h"
#include "capture/focus_feature_interface.h"

class IspSensor;

// The ISP's auto focus: the AF mode, the manual focus position, the
// auto-focus region of interest and their read-back. The mode and position
// are kept and written from what was requested; a test pattern forces the
// AF into its fixed mode and gets both back afterwards. The auto-focus ROI
// is kept in image pixels and written to the ISP relative to the image ROI,
// so it follows every change of the image ROI.
//
// Runs on its caller's thread; the camera module serialises its calls. Bus
// failures pass through; the operation stops at the failing access.
class FocusFeature final : public IAP1302CameraFeature,
                           public ITestPatternObserver,
                           public IRoiObserver,
                           public IFocusFeature,
                           private camera_module_log::DeviceLogging {
public:
    // `isp` is not owned and must outlive this object.
    // Its lines name `device`.
    explicit FocusFeature(IspSensor &isp, std::string device = {});

    // Clears AF_CTRL bit 12.
    void OnIspInitialized() override;

    void SetImageRoi(const ImageRoi &roi) override;
    void PrepareBeforeTestPattern() override;
    void RestoreAfterTestPattern() override;

    // Written at once unless a test pattern is active.
    void SetFocusAuto(AutoMode mode) override;
    // Refuses a position beyond the register (0 to 255) with
    // std::range_error before it is stored; written at once while the AF is
    // off and no test pattern is active, otherwise only stored.
    void SetFocusPosition(uint32_t position) override;
    // The ROI mode and the ROI setters write at once, during a test pattern
    // too.
    void SetFocusAutoRoiMode(bool manual) override;
    void SetFocusAutoRoiWidth(uint32_t width) override;
    void SetFocusAutoRoiHeight(uint32_t height) override;
    void SetFocusAutoRoiOffsetX(uint32_t offsetX) override;
    void SetFocusAutoRoiOffsetY(uint32_t offsetY) override;
    // A negative position reads as 0.
    uint32_t GetCurrentFocusPosition() override;
    FocusAutoStatus GetCurrentFocusAutoStatus() override;
    // The ROI the ISP uses, in image pixels; computed as signed numbers.
    uint32_t GetCurrentFocusAutoRoiWidth() override;
    uint32_t GetCurrentFocusAutoRoiHeight() override;
    uint32_t GetCurrentFocusAutoRoiOffsetX() override;
    uint32_t GetCurrentFocusAutoRoiOffsetY() override;

private:
    void SetCtrlMode(uint32_t mode);
    void ApplyFocusAuto();
    void ApplyFocusPosition();
    void ApplyAutoFocusRoiX0();
    void ApplyAutoFocusRoiX1();
    void ApplyAutoFocusRoiY0();
    void ApplyAutoFocusRoiY1();

    IspSensor *isp_;
    ImageRoi imageRoi_{};
    bool testPatternActive_ = false;
    AutoMode focusAuto_ = AutoMode::Off;
    uint32_t focusPosition_ = 0;
    // In the coordinates of the image ROI, its offsets included.
    ImageRoi autoFocusRoi_{};
};
