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
    // One balance ratio: its register, lock indicator and camera operations.
    struct BalanceRatio;
    static const BalanceRatio kBalanceRatios[3];

    // Brings a value into the register's limits or valid entries, sends it
    // and commits it once the camera accepted it.
    void Apply(Feature feature, int64_t value);
    void Send(Feature feature, int64_t value);
    // Sends BalanceWhiteAuto, then narrows the presets to those that fit it
    // and sends `preset`, replaced by the lowest fitting one when it does not
    // fit.
    void ApplyBalanceWhiteAuto(int64_t value, int64_t preset);
    // While the white balance is automatic and acquisition is active, only
    // the written value is stored; it takes effect when either ends.
    void ApplyBalanceRatio(const BalanceRatio &ratio, int64_t value);
    // With a manual white balance the ratios are sent again: the written
    // ones, or during acquisition the camera's present ones.
    void ResendBalanceRatiosWhenManual();
    int64_t PresentBalanceRatio(const BalanceRatio &ratio) const;
    bool BalanceRatiosHeld() const;
    bool ToneMappingOff() const;

    FeatureContext context_;
};
