#include "camera_device/register_set/image_processing_features.h"

#include "camera_device/register_set/enumeration_entries.h"
#include "camera_device/register_set/register_units.h"

namespace {

namespace E = camera_enumerations;

constexpr int64_t kToneMappingOff = E::kAdaptiveToneMappingMode.EntryOf("Off");
constexpr int64_t kColorSpaceSrgb = E::kColorSpace.EntryOf("sRgb");
// The light-source presets that fit the white balance: only Auto while the
// white balance is automatic, every preset but Auto while it is manual.
constexpr uint32_t kPresetsWhileAutomatic = E::kLightSourcePreset.MaskOf({"Auto"});
constexpr uint32_t kPresetsWhileManual =
    E::kLightSourcePreset.MaskOf({"Off", "Horizon2500K", "Tungsten2800K", "CoolWhiteFluorescent4250K", "Daylight5000K",
                                  "Daylight6500K", "Daylight7500K"});

// Sharpness, brightness, contrast, gamma and saturation hold the camera's
// factor times 100.
float Hundredths(int64_t value)
{
    return static_cast<float>(value) / 100.0f;
}

float RatioOf(int64_t value)
{
    return static_cast<float>(static_cast<double>(value) / kBalanceRatioUnit);
}

} // namespace

struct ImageProcessingFeatures::BalanceRatio {
    Feature feature;
    Feature lockIndicator;
    void (RuntimeMCM::*send)(float ratio);
    float (RuntimeMCM::*present)();
};

const ImageProcessingFeatures::BalanceRatio ImageProcessingFeatures::kBalanceRatios[3] = {
    {Feature::BalanceRatioRed, Feature::BalanceRatioRedLocked, &RuntimeMCM::SetBalanceRatioRed,
     &RuntimeMCM::GetCurrentBalanceRatioRed},
    {Feature::BalanceRatioGreen, Feature::BalanceRatioGreenLocked, &RuntimeMCM::SetBalanceRatioGreen,
     &RuntimeMCM::GetCurrentBalanceRatioGreen},
    {Feature::BalanceRatioBlue, Feature::BalanceRatioBlueLocked, &RuntimeMCM::SetBalanceRatioBlue,
     &RuntimeMCM::GetCurrentBalanceRatioBlue},
};

bool ImageProcessingFeatures::Serves(Feature feature) const
{
    switch (feature) {
    case Feature::Sharpness:
    case Feature::Brightness:
    case Feature::ContrastMode:
    case Feature::Contrast:
    case Feature::ColorSpace:
    case Feature::Gamma:
    case Feature::Saturation:
    case Feature::ToneMapping:
    case Feature::FlareRemoval:
    case Feature::VignettingCorrection:
    case Feature::AutoFunctionProfile:
    case Feature::BalanceWhiteAuto:
    case Feature::LightSourcePreset:
    case Feature::BalanceRatioRed:
    case Feature::BalanceRatioGreen:
    case Feature::BalanceRatioBlue:
        return true;
    default:
        return false;
    }
}

uint16_t ImageProcessingFeatures::Write(Feature feature, int64_t value)
{
    switch (feature) {
    case Feature::ToneMapping:
        Apply(feature, value);
        UpdateLocks();
        if (ToneMappingOff())
            Apply(Feature::Contrast, 0);
        break;
    case Feature::ColorSpace:
        Apply(feature, value);
        UpdateLocks();
        break;
    case Feature::BalanceWhiteAuto:
        ApplyBalanceWhiteAuto(value, context_.state.Current(Feature::LightSourcePreset));
        ResendBalanceRatiosWhenManual();
        UpdateLocks();
        break;
    case Feature::LightSourcePreset:
        Apply(feature, value);
        ResendBalanceRatiosWhenManual();
        UpdateLocks();
        break;
    case Feature::BalanceRatioRed:
    case Feature::BalanceRatioGreen:
    case Feature::BalanceRatioBlue:
        for (const BalanceRatio &ratio : kBalanceRatios)
            if (ratio.feature == feature)
                ApplyBalanceRatio(ratio, value);
        break;
    default:
        Apply(feature, value);
        break;
    }
    return 0;
}

void ImageProcessingFeatures::Configure()
{
    const FeatureState &state = context_.state;
    for (Feature feature :
         {Feature::Sharpness, Feature::AutoFunctionProfile, Feature::Brightness, Feature::ToneMapping})
        Apply(feature, state.Written(feature));
    Apply(Feature::Contrast, ToneMappingOff() ? 0 : state.Written(Feature::Contrast));
    for (Feature feature : {Feature::ColorSpace, Feature::Gamma})
        Apply(feature, state.Written(feature));
    ApplyBalanceWhiteAuto(state.Written(Feature::BalanceWhiteAuto), state.Written(Feature::LightSourcePreset));
    for (const BalanceRatio &ratio : kBalanceRatios)
        ApplyBalanceRatio(ratio, state.Written(ratio.feature));
    for (Feature feature : {Feature::FlareRemoval, Feature::VignettingCorrection, Feature::Saturation})
        Apply(feature, state.Written(feature));
}

void ImageProcessingFeatures::UpdateLocks()
{
    const FeatureState &state = context_.state;
    context_.SetWriteLock(Feature::Contrast, Feature::ContrastLocked, ToneMappingOff());
    context_.SetWriteLock(Feature::Gamma, Feature::GammaLocked, state.Current(Feature::ColorSpace) == kColorSpaceSrgb);
    const bool ratiosHeld = BalanceRatiosHeld();
    for (const BalanceRatio &ratio : kBalanceRatios)
        context_.SetWriteLock(ratio.feature, ratio.lockIndicator, ratiosHeld);
}

bool ImageProcessingFeatures::WhiteBalanceAutomatic() const
{
    const FeatureState &state = context_.state;
    return state.IsOn(Feature::BalanceWhiteAuto) || state.IsOn(Feature::LightSourcePreset);
}

void ImageProcessingFeatures::Apply(Feature feature, int64_t value)
{
    FeatureRegisters &registers = context_.registers;
    const int64_t limited = SpecOf(feature).kind == RegisterKind::EnumRW
                                ? registers.LimitToValidEntry(feature, static_cast<uint32_t>(value))
                                : registers.LimitToRange(feature, value);
    Send(feature, limited);
    context_.state.Commit(feature, limited);
}

void ImageProcessingFeatures::Send(Feature feature, int64_t value)
{
    RuntimeMCM &camera = context_.camera;
    const auto entry = static_cast<uint32_t>(value);
    switch (feature) {
    case Feature::Sharpness:
        camera.SetSharpness(Hundredths(value));
        break;
    case Feature::Brightness:
        camera.SetBrightness(Hundredths(value));
        break;
    case Feature::Contrast:
        camera.SetContrast(Hundredths(value));
        break;
    case Feature::Gamma:
        camera.SetGamma(Hundredths(value));
        break;
    case Feature::Saturation:
        camera.SetSaturation(static_cast<double>(value) / 100.0);
        break;
    case Feature::ColorSpace:
        camera.SetColorSpace(entry);
        break;
    case Feature::ToneMapping:
        camera.SetAdaptiveToneMappingAuto(entry);
        break;
    case Feature::FlareRemoval:
        camera.SetFlareRemovalAuto(entry);
        break;
    case Feature::VignettingCorrection:
        camera.SetVignettingCorrectionMode(entry);
        break;
    case Feature::AutoFunctionProfile:
        camera.SetAntiFlicker(entry);
        break;
    case Feature::BalanceWhiteAuto:
        camera.SetBalanceWhiteAuto(entry);
        break;
    case Feature::LightSourcePreset:
        camera.SetLightSourcePreset(entry);
        break;
    default:
        // The contrast mode only has the one curve; nothing to send.
        break;
    }
}

void ImageProcessingFeatures::ApplyBalanceWhiteAuto(int64_t value, int64_t preset)
{
    Apply(Feature::BalanceWhiteAuto, value);
    const bool automatic = context_.state.IsOn(Feature::BalanceWhiteAuto);
    context_.registers.SetValidEntries(Feature::LightSourcePreset,
                                       automatic ? kPresetsWhileAutomatic : kPresetsWhileManual);
    Apply(Feature::LightSourcePreset, preset);
}

void ImageProcessingFeatures::ApplyBalanceRatio(const BalanceRatio &ratio, int64_t value)
{
    const int64_t limited = context_.registers.LimitToRange(ratio.feature, value);
    if (BalanceRatiosHeld()) {
        context_.state.SetWritten(ratio.feature, limited);
        return;
    }
    (context_.camera.*ratio.send)(RatioOf(limited));
    context_.state.CommitApplied(ratio.feature, limited);
}

void ImageProcessingFeatures::ResendBalanceRatiosWhenManual()
{
    if (WhiteBalanceAutomatic())
        return;
    for (const BalanceRatio &ratio : kBalanceRatios) {
        const int64_t value =
            context_.state.acquisitionActive ? PresentBalanceRatio(ratio) : context_.state.Written(ratio.feature);
        ApplyBalanceRatio(ratio, value);
    }
}

// The camera's present ratio in register units, brought into the register's
// limits.
int64_t ImageProcessingFeatures::PresentBalanceRatio(const BalanceRatio &ratio) const
{
    const int64_t present = InRegisterUnits((context_.camera.*ratio.present)(), kBalanceRatioUnit);
    return context_.registers.LimitToRange(ratio.feature, present);
}

bool ImageProcessingFeatures::BalanceRatiosHeld() const
{
    return WhiteBalanceAutomatic() && context_.state.acquisitionActive;
}

bool ImageProcessingFeatures::ToneMappingOff() const
{
    return context_.state.Current(Feature::ToneMapping) == kToneMappingOff;
}
