#pragma once

#include <cstdint>

#include "capture/camera_module_types.h"

// The camera's auto-focus controls.
class IFocusFeature {
public:
    virtual ~IFocusFeature() = default;

    virtual void SetFocusAuto(AutoMode mode) = 0;
    virtual void SetFocusPosition(uint32_t position) = 0;
    // false: automatic region of interest, true: manual.
    virtual void SetFocusAutoRoiMode(bool manual) = 0;
    virtual void SetFocusAutoRoiWidth(uint32_t width) = 0;
    virtual void SetFocusAutoRoiHeight(uint32_t height) = 0;
    virtual void SetFocusAutoRoiOffsetX(uint32_t offsetX) = 0;
    virtual void SetFocusAutoRoiOffsetY(uint32_t offsetY) = 0;
    virtual uint32_t GetCurrentFocusPosition() = 0;
    virtual FocusAutoStatus GetCurrentFocusAutoStatus() = 0;
    virtual uint32_t GetCurrentFocusAutoRoiWidth() = 0;
    virtual uint32_t GetCurrentFocusAutoRoiHeight() = 0;
    virtual uint32_t GetCurrentFocusAutoRoiOffsetX() = 0;
    virtual uint32_t GetCurrentFocusAutoRoiOffsetY() = 0;
};
