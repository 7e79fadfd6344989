#pragma once

#include "camera_device/register_set/feature_context.h"

// Sharpness, brightness, contrast and its mode, colour space, gamma,
// saturation, adaptive tone mapping, flare removal, vignetting correction,
// the anti-flicker profile, and the white balance: BalanceWhiteAuto, the
// light-source preset and the three balance ratios.
class ImageProcessingFeatures final : public FeatureGroup {
public:
    explicit ImageProcessingFeatures(FeatureContext context) : context_(context) {}

    bool Serves(Feature feature) const override;
    uint16_t Write(Feature feature, int64_t value) override;
    // Sharpness, anti-flicker profile, brightness, tone mapping, contrast,
    // colour space, gamma, then the white balance, flare removal, vignetting
    // correction and saturation.
    void Configure() override;
    // The locks of contrast, gamma and the balance ratios.
    void UpdateLocks() override;

    // The white balance is automatic or follows a light-source preset.
    bool WhiteBalanceAutomatic() const;

private:
    FeatureContext context_;
};
