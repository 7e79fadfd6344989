#include "camera_device/register_set/camera_features.h"

#include "camera_device/register_set/register_units.h"
#include "camera_device/registers/register_status.h"

namespace {

bool IsCommand(Feature feature)
{
    const RegisterSpec &spec = SpecOf(feature);
    return spec.kind == RegisterKind::BoolRW && (spec.shape & RegisterShape::WriteOnly) != 0;
}

// The registers whose writes are stored unchecked during register streaming
// and sent by the configuration pass at its end.
bool IsStreamed(Feature feature)
{
    if (BootstrapBlock::Holds(feature) || IsCommand(feature))
        return false;
    switch (feature) {
    case Feature::DeviceReset:
    case Feature::TLParamsLocked:
    case Feature::PeriodicSignalPeriod:
        return false;
    default:
        break;
    }
    const RegisterSpec &spec = SpecOf(feature);
    if ((spec.shape & RegisterShape::Hidden) != 0)
        return false;
    switch (spec.kind) {
    case RegisterKind::NumericRWUnsigned:
    case RegisterKind::NumericRWSigned:
    case RegisterKind::EnumRW:
    case RegisterKind::BoolRW:
        return true;
    default:
        return false;
    }
}

// Values that an automatic function may change: a read shows the written
// value, which the refresh of the automatic functions updates.
bool ReadsWrittenValue(Feature feature)
{
    switch (feature) {
    case Feature::ExposureTime:
    case Feature::Gain:
    case Feature::BalanceRatioRed:
    case Feature::BalanceRatioGreen:
    case Feature::BalanceRatioBlue:
        return true;
    default:
        return false;
    }
}

int64_t ScaledSensorSize(int64_t scaledSize, int64_t scaling)
{
    return scaling > 0 ? scaledSize / scaling : 0;
}

} // namespace

CameraFeatures::CameraFeatures(RuntimeMCM &camera, IAcquisitionStateMachine &machine, BootstrapRegisterProxy &proxy)
    : camera_(camera), machine_(machine), bootstrap_(proxy), registers_(*this), format_({camera, registers_, state_}),
      controls_({camera, registers_, state_}), processing_({camera, registers_, state_}),
      trigger_({camera, registers_, state_}), groups_{&format_, &controls_, &processing_, &trigger_}
{
}

void CameraFeatures::RefreshAutomaticValues()
{
    if (!state_.acquisitionActive)
        return;
    if (state_.IsOn(Feature::ExposureAuto))
        StorePresentValue(Feature::ExposureTime, camera_.GetCurrentExposureTime_us());
    if (state_.IsOn(Feature::GainAuto))
        StorePresentValue(Feature::Gain, InRegisterUnits(camera_.GetCurrentGainFactor(), kGainUnit));
    if (processing_.WhiteBalanceAutomatic()) {
        StorePresentValue(Feature::BalanceRatioRed,
                          InRegisterUnits(camera_.GetCurrentBalanceRatioRed(), kBalanceRatioUnit));
        StorePresentValue(Feature::BalanceRatioGreen,
                          InRegisterUnits(camera_.GetCurrentBalanceRatioGreen(), kBalanceRatioUnit));
        StorePresentValue(Feature::BalanceRatioBlue,
                          InRegisterUnits(camera_.GetCurrentBalanceRatioBlue(), kBalanceRatioUnit));
    }
}

void CameraFeatures::StorePresentValue(Feature feature, int64_t value)
{
    state_.SetWritten(feature, state_.registerStreaming ? value : registers_.LimitToRange(feature, value));
}

uint16_t CameraFeatures::ReadNumber(Feature feature, int64_t &value)
{
    if (BootstrapBlock::Holds(feature))
        return bootstrap_.ReadNumber(feature, value);
    if (ReadsWrittenValue(feature))
        state_.SetCurrent(feature, state_.Written(feature));
    switch (feature) {
    case Feature::ScaledSensorWidth:
        value = ScaledSensorSize(420800, state_.Current(Feature::ScalingFactor));
        break;
    case Feature::ScaledSensorHeight:
        value = ScaledSensorSize(312000, state_.Current(Feature::ScalingFactor));
        break;
    default:
        value = state_.Current(feature);
        break;
    }
    return 0;
}

uint16_t CameraFeatures::WriteNumber(Feature feature, int64_t value)
{
    if (BootstrapBlock::Holds(feature))
        return bootstrap_.WriteNumber(feature, value);
    if (feature == Feature::TLParamsLocked) {
        WriteTLParamsLocked(value);
        return 0;
    }
    if (state_.registerStreaming && IsStreamed(feature)) {
        state_.SetWritten(feature, value);
        return 0;
    }
    switch (feature) {
    case Feature::StreamingStart:
    case Feature::StreamingEnd:
    case Feature::AcquisitionStart:
    case Feature::AcquisitionStop:
    case Feature::Overheat:
    case Feature::DeviceReset:
        return WriteCommand(feature);
    default:
        break;
    }
    // The other commands wait, as every setter does, for the end of register
    // streaming; a command has nothing to store.
    if (state_.registerStreaming && IsCommand(feature))
        return 0;
    if (FeatureGroup *group = GroupServing(feature))
        return group->Write(feature, value);
    return RegisterAccessStatus::NotImplemented;
}

uint16_t CameraFeatures::ReadWide(Feature feature, uint64_t &value)
{
    return bootstrap_.ReadWide(feature, value);
}

uint16_t CameraFeatures::ReadText(Feature feature, const char *&text)
{
    switch (feature) {
    case Feature::DeviceFirmwareVersion:
        text = camera_.GetMcuFirmwareVersion().c_str();
        return 0;
    case Feature::DevicePath:
        text = camera_.GetDevicePath().c_str();
        return 0;
    default:
        return bootstrap_.ReadText(feature, text);
    }
}

uint16_t CameraFeatures::WriteText(Feature feature, const char *text)
{
    return bootstrap_.WriteText(feature, text);
}

uint16_t CameraFeatures::WriteCommand(Feature feature)
{
    switch (feature) {
    case Feature::StreamingStart:
        StartRegisterStreaming();
        return 0;
    case Feature::StreamingEnd:
        EndRegisterStreaming();
        return 0;
    case Feature::DeviceReset:
        camera_.GetDeviceReset()->Reset();
        return 0;
    default:
        return SendAcquisitionEvent(feature);
    }
}

uint16_t CameraFeatures::SendAcquisitionEvent(Feature feature)
{
    uint16_t status = 0;
    try {
        if (feature == Feature::AcquisitionStart)
            machine_.Start();
        else if (feature == Feature::AcquisitionStop)
            machine_.Stop();
        else
            machine_.Overheat();
    } catch (const AcquisitionRefused &) {
        status = RegisterAccessStatus::WriteProtected;
    }
    state_.acquisitionActive = machine_.GetState() == kAcquisitionActive;
    UpdateAllLocks();
    return status;
}

void CameraFeatures::WriteTLParamsLocked(int64_t value)
{
    const int64_t locked = static_cast<uint32_t>(value) > 1 ? 1 : value;
    state_.Commit(Feature::TLParamsLocked, locked);
    format_.UpdateLocks();
    UpdateCommandAvailability();
}

void CameraFeatures::StartRegisterStreaming()
{
    state_.registerStreaming = true;
    SetStreamedUnchecked(true);
    UpdateCommandAvailability();
}

void CameraFeatures::EndRegisterStreaming()
{
    state_.registerStreaming = false;
    SetStreamedUnchecked(false);
    ConfigurationPass(false);
}

void CameraFeatures::SetStreamedUnchecked(bool unchecked)
{
    for (std::size_t i = 0; i < kFeatureCount; ++i) {
        const auto feature = static_cast<Feature>(i);
        if (IsStreamed(feature))
            registers_.SetFlag(feature, RegisterFlag::Unchecked, unchecked);
    }
}

void CameraFeatures::UpdateAllLocks()
{
    trigger_.UpdateLocks();
    processing_.UpdateLocks();
    format_.UpdateLocks();
    UpdateCommandAvailability();
    controls_.UpdateLocks();
}

void CameraFeatures::UpdateCommandAvailability()
{
    const bool streaming = state_.registerStreaming;
    const bool settled = !state_.IsOn(Feature::TLParamsLocked) && !state_.acquisitionActive;
    const auto setAvailable = [this](Feature reg, Feature indicator, bool available) {
        registers_.SetFlag(reg, RegisterFlag::Available, available);
        state_.SetCurrent(indicator, available ? 1 : 0);
    };
    setAvailable(Feature::StreamingStart, Feature::StreamingStartAvailable, settled && !streaming);
    setAvailable(Feature::StreamingEnd, Feature::StreamingEndAvailable, settled && streaming);
    // An overheat ends acquisition for good: AcquisitionStart is no longer
    // offered, as the state machine refuses it.
    const bool overheated = machine_.GetState() == kAcquisitionOverheated;
    setAvailable(Feature::AcquisitionStart, Feature::AcquisitionStartAvailable, !streaming && !overheated);
    setAvailable(Feature::AcquisitionStop, Feature::AcquisitionStopAvailable, !streaming);
    setAvailable(Feature::Overheat, Feature::OverheatAvailable, !streaming);
    Context().SetWriteLock(Feature::TLParamsLocked, Feature::TLParamsLockedLocked, streaming);
}

FeatureGroup *CameraFeatures::GroupServing(Feature feature)
{
    for (FeatureGroup *group : groups_)
        if (group->Serves(feature))
            return group;
    return nullptr;
}
