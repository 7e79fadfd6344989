#include "camera_device/register_set/camera_control_features.h"

#include "camera_device/register_set/enumeration_entries.h"
#include "camera_device/register_set/register_units.h"

namespace {
// ExposureAuto and GainAuto share their entries.
constexpr uint32_t kAutoOff = camera_enumerations::kExposureAuto.EntryOf("Off");
static_assert(kAutoOff == camera_enumerations::kGainAuto.EntryOf("Off"));
} // namespace

struct CameraControlFeatures::AutomaticValue {
    Feature automatic;
    Feature value;
    Feature lockIndicator;
    void (*send)(RuntimeMCM &camera, int64_t value);
    int64_t (*present)(RuntimeMCM &camera);
};

// Exposure in microseconds; gain as the factor times 256.
const CameraControlFeatures::AutomaticValue CameraControlFeatures::kExposure = {
    Feature::ExposureAuto,
    Feature::ExposureTime,
    Feature::ExposureTimeLocked,
    [](RuntimeMCM &camera, int64_t value) { camera.SetExposureTime_us(static_cast<uint32_t>(value)); },
    [](RuntimeMCM &camera) { return static_cast<int64_t>(camera.GetCurrentExposureTime_us()); },
};

const CameraControlFeatures::AutomaticValue CameraControlFeatures::kGain = {
    Feature::GainAuto,
    Feature::Gain,
    Feature::GainLocked,
    [](RuntimeMCM &camera, int64_t value) { camera.SetGainFactor(static_cast<float>(value) / 256.0f); },
    [](RuntimeMCM &camera) { return InRegisterUnits(camera.GetCurrentGainFactor(), kGainUnit); },
};

bool CameraControlFeatures::Serves(Feature feature) const
{
    switch (feature) {
    case Feature::ExposureAuto:
    case Feature::ExposureTime:
    case Feature::GainAuto:
    case Feature::Gain:
    case Feature::TestPattern:
    case Feature::AcquisitionFrameRate:
    case Feature::AcquisitionFrameRateEnable:
        return true;
    default:
        return false;
    }
}

uint16_t CameraControlFeatures::Write(Feature feature, int64_t value)
{
    FeatureState &state = context_.state;
    switch (feature) {
    case Feature::ExposureAuto:
    case Feature::GainAuto: {
        const AutomaticValue &automatic = feature == Feature::ExposureAuto ? kExposure : kGain;
        ApplyAutomatic(automatic, static_cast<uint32_t>(value));
        if (state.Current(feature) == kAutoOff)
            ResendAfterAutomaticOff(automatic);
        UpdateLocks();
        break;
    }
    case Feature::ExposureTime:
        ApplyValue(kExposure, value);
        break;
    case Feature::Gain:
        ApplyValue(kGain, value);
        break;
    case Feature::TestPattern: {
        const uint32_t entry = context_.registers.LimitToValidEntry(feature, static_cast<uint32_t>(value));
        context_.camera.SetTestPattern(entry);
        state.Commit(feature, entry);
        break;
    }
    case Feature::AcquisitionFrameRate: {
        const int64_t rate = context_.registers.LimitToRange(feature, value);
        context_.camera.SetAcquisitionFrameRate(static_cast<float>(rate) / 10.0f);
        state.Commit(feature, rate);
        break;
    }
    case Feature::AcquisitionFrameRateEnable:
        context_.camera.SetAcquisitionFrameRateEnable(value != 0);
        state.Commit(feature, value != 0 ? 1 : 0);
        break;
    default:
        break;
    }
    return 0;
}

void CameraControlFeatures::Configure()
{
    const FeatureState &state = context_.state;
    for (const AutomaticValue *automatic : {&kExposure, &kGain}) {
        ApplyAutomatic(*automatic, static_cast<uint32_t>(state.Written(automatic->automatic)));
        ApplyValue(*automatic, state.Written(automatic->value));
    }
    for (Feature feature : {Feature::TestPattern, Feature::AcquisitionFrameRateEnable, Feature::AcquisitionFrameRate})
        Write(feature, state.Written(feature));
}

void CameraControlFeatures::UpdateLocks()
{
    for (const AutomaticValue *automatic : {&kExposure, &kGain})
        context_.SetWriteLock(automatic->value, automatic->lockIndicator, HeldByAutomatic(*automatic));
}

void CameraControlFeatures::ApplyAutomatic(const AutomaticValue &value, uint32_t entry)
{
    entry = context_.registers.LimitToValidEntry(value.automatic, entry);
    if (value.automatic == Feature::ExposureAuto)
        context_.camera.SetExposureAuto(entry);
    else
        context_.camera.SetGainAuto(entry);
    context_.state.Commit(value.automatic, entry);
}

void CameraControlFeatures::ApplyValue(const AutomaticValue &value, int64_t requested)
{
    const int64_t limited = context_.registers.LimitToRange(value.value, requested);
    if (HeldByAutomatic(value)) {
        // Takes effect when the automatic function or the acquisition ends.
        context_.state.SetWritten(value.value, limited);
        return;
    }
    value.send(context_.camera, limited);
    context_.state.CommitApplied(value.value, limited);
}

void CameraControlFeatures::ResendAfterAutomaticOff(const AutomaticValue &value)
{
    int64_t resent = context_.state.Written(value.value);
    if (context_.state.acquisitionActive)
        resent = context_.registers.LimitToRange(value.value, value.present(context_.camera));
    value.send(context_.camera, resent);
    context_.state.CommitApplied(value.value, resent);
}

bool CameraControlFeatures::HeldByAutomatic(const AutomaticValue &value) const
{
    return context_.state.Current(value.automatic) != kAutoOff && context_.state.acquisitionActive;
}
