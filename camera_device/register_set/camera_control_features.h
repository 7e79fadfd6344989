#pragma once

#include "camera_device/register_set/feature_context.h"

// Exposure and gain with their automatic functions, the test pattern and the
// frame rate.
class CameraControlFeatures final : public FeatureGroup {
public:
    explicit CameraControlFeatures(FeatureContext context) : context_(context) {}

    bool Serves(Feature feature) const override;
    uint16_t Write(Feature feature, int64_t value) override;
    // Exposure, gain, test pattern, frame-rate enable and frame rate.
    void Configure() override;
    // ExposureTime and Gain: locked while their automatic function is on and
    // acquisition is active.
    void UpdateLocks() override;

private:
    // Exposure time and gain share one rule; these name the registers and
    // camera operations of each.
    struct AutomaticValue;
    static const AutomaticValue kExposure;
    static const AutomaticValue kGain;

    void ApplyAutomatic(const AutomaticValue &value, uint32_t entry);
    void ApplyValue(const AutomaticValue &value, int64_t requested);
    // An automatic function switched Off sends the value again: the written
    // one, or during acquisition the camera's present one.
    void ResendAfterAutomaticOff(const AutomaticValue &value);
    bool HeldByAutomatic(const AutomaticValue &value) const;

    FeatureContext context_;
};
