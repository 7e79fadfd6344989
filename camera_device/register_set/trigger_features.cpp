#include "camera_device/register_set/trigger_features.h"

#include <array>

#include "camera_device/register_set/enumeration_entries.h"

namespace {

namespace E = camera_enumerations;

// Trigger selector indices with a rule of their own.
constexpr uint32_t kFrameStart = E::kTriggerSelector.EntryOf("FrameStart");
constexpr uint32_t kFrameActive = E::kTriggerSelector.EntryOf("FrameActive");
constexpr uint32_t kExposureActive = E::kTriggerSelector.EntryOf("ExposureActive");
// Every selector, each after the selectors its TriggerMode entries depend on.
constexpr uint32_t kModeOrder[kTriggerSelectors] = {kFrameActive, kExposureActive, 0, 1, 2, kFrameStart, 4, 6, 7};

constexpr uint32_t kSoftwareTriggers = 6;
constexpr uint32_t kTriggerGroupRows = 3 * kTriggerSelectors;

constexpr uint32_t kOff = E::kTriggerMode.EntryOf("Off");
constexpr uint32_t kOn = E::kTriggerMode.EntryOf("On");
constexpr uint32_t kSoftware = E::kTriggerSource.EntryOf("Software");
constexpr uint32_t kLine1 = E::kTriggerSource.EntryOf("Line1");
constexpr uint32_t kPeriodicSignal1 = E::kTriggerSource.EntryOf("PeriodicSignal1");
// The TriggerActivation entries a level-sensitive line offers.
constexpr uint32_t kLevelHigh = E::kTriggerActivation.EntryOf("LevelHigh");
constexpr uint32_t kLevelLow = E::kTriggerActivation.EntryOf("LevelLow");
// The ExposureMode entries besides Timed, neither named nor valid: entry 1
// limits FrameStart to Software and Line1 without an activation, entry 2
// lets ExposureActive trigger.
constexpr uint32_t kExposureModeEntry1 = 1;
constexpr uint32_t kExposureModeEntry2 = 2;

constexpr uint32_t kPeriodicSignal1Index = 0;
// The camera takes no trigger delay.
constexpr float kNoTriggerDelay = 0.0f;

constexpr uint32_t Bit(uint32_t entry)
{
    return 1u << entry;
}

// An entry outside the mask becomes its lowest entry; an empty mask keeps it.
uint32_t Relimited(uint32_t entry, uint32_t mask)
{
    return IsEntryValid(mask, entry) ? entry : LowestEntry(mask, entry);
}

bool Within(Feature feature, Feature first, uint32_t count)
{
    return feature >= first && static_cast<uint32_t>(feature) - static_cast<uint32_t>(first) < count;
}

bool IsTriggerDelay(Feature feature)
{
    return Within(feature, Feature::TriggerGroup0, kTriggerGroupRows) && feature == TriggerDelayOf(SelectorOf(feature));
}

// ExposureMode and the mode, source and activation of every selector.
bool IsTriggerSetting(Feature feature)
{
    return feature == Feature::ExposureMode || Within(feature, Feature::TriggerMode0, kTriggerSelectors) ||
           (Within(feature, Feature::TriggerGroup0, kTriggerGroupRows) && !IsTriggerDelay(feature));
}

bool IsSoftwareTrigger(Feature feature)
{
    return Within(feature, Feature::TriggerSoftware0, kSoftwareTriggers);
}

bool IsPeriodicSignal(Feature feature)
{
    return feature == Feature::PeriodicSignalDelay || feature == Feature::PeriodicSignalSource ||
           feature == Feature::PeriodicSignalActivation;
}

// The registers whose writes send the FrameStart record again.
bool SendsTriggerRecord(Feature feature)
{
    return feature == Feature::ExposureMode || feature == TriggerModeOf(kFrameStart) ||
           feature == TriggerModeOf(kFrameActive) || feature == TriggerSourceOf(kFrameStart) ||
           feature == TriggerActivationOf(kFrameStart);
}

} // namespace

struct TriggerFeatures::Triggers {
    struct Selector {
        uint32_t mode = 0;
        uint32_t source = 0;
        uint32_t activation = 0;
        uint32_t modeEntries = 0;
        uint32_t sourceEntries = 0;
        uint32_t activationEntries = 0;
    };

    uint32_t exposureMode = 0;
    std::array<Selector, kTriggerSelectors> selectors{};

    uint32_t &ValueOf(Feature feature)
    {
        if (feature == Feature::ExposureMode)
            return exposureMode;
        const uint32_t selector = SelectorOf(feature);
        Selector &values = selectors[selector];
        if (feature == TriggerModeOf(selector))
            return values.mode;
        if (feature == TriggerSourceOf(selector))
            return values.source;
        return values.activation;
    }

    // Recomputes every valid-entry mask from the values it depends on and
    // re-limits each value to its mask.
    void Settle()
    {
        exposureMode = Relimited(exposureMode, SpecOf(Feature::ExposureMode).validEntries);
        for (uint32_t selector : kModeOrder) {
            Selector &values = selectors[selector];
            values.modeEntries = ModeEntries(selector);
            values.mode = Relimited(values.mode, values.modeEntries);
        }
        for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
            Selector &values = selectors[selector];
            values.sourceEntries = SourceEntries(selector);
            values.source = Relimited(values.source, values.sourceEntries);
            values.activationEntries = ActivationEntries(selector);
            values.activation = Relimited(values.activation, values.activationEntries);
        }
    }

private:
    uint32_t ModeEntries(uint32_t selector) const
    {
        switch (selector) {
        case kFrameStart:
            return selectors[kFrameActive].mode == kOn ? Bit(kOff) : Bit(kOff) | Bit(kOn);
        case kExposureActive:
            return exposureMode == kExposureModeEntry2 ? Bit(kOff) | Bit(kOn) : Bit(kOff);
        default:
            return Bit(kOff);
        }
    }

    uint32_t SourceEntries(uint32_t selector) const
    {
        if (selector != kFrameStart)
            return SpecOf(TriggerSourceOf(selector)).validEntries;
        if (exposureMode == kExposureModeEntry1)
            return Bit(kSoftware) | Bit(kLine1);
        return Bit(kSoftware) | Bit(kLine1) | Bit(kPeriodicSignal1);
    }

    // Only a line has an activation.
    uint32_t ActivationEntries(uint32_t selector) const
    {
        if (selector == kFrameStart && exposureMode == kExposureModeEntry1)
            return 0;
        return selectors[selector].source == kLine1 ? Bit(kLevelHigh) | Bit(kLevelLow) : 0;
    }
};

struct TriggerFeatures::PeriodicSignal {
    // In nanoseconds.
    int64_t delay = 0;
    uint32_t source = 0;
    uint32_t activation = 0;
};

bool TriggerFeatures::Serves(Feature feature) const
{
    return IsTriggerSetting(feature) || IsTriggerDelay(feature) || IsSoftwareTrigger(feature) ||
           IsPeriodicSignal(feature) || feature == Feature::PeriodicSignalPeriod;
}

uint16_t TriggerFeatures::Write(Feature feature, int64_t value)
{
    if (IsTriggerSetting(feature))
        WriteTrigger(feature, static_cast<uint32_t>(value));
    else if (IsPeriodicSignal(feature))
        WritePeriodicSignal(feature, value);
    else if (IsSoftwareTrigger(feature))
        ExecuteSoftwareTrigger(feature);
    else if (feature == Feature::PeriodicSignalPeriod)
        // Stored only: no camera setting takes the period.
        context_.state.Commit(feature, context_.registers.LimitToRange(feature, value));
    else if (IsTriggerDelay(feature))
        // The camera takes no trigger delay.
        context_.state.Commit(feature, 0);
    return 0;
}

void TriggerFeatures::Configure()
{
    ApplyPeriodicSignal(LoadPeriodicSignal(Values::Written), Values::Written);
    Triggers triggers = LoadTriggers(Values::Written);
    triggers.Settle();
    SendTrigger(triggers);
    StoreTriggers(triggers, Values::Written);
}

void TriggerFeatures::UpdateLocks()
{
    const bool locked = context_.state.acquisitionActive;
    for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
        context_.SetWriteLock(TriggerModeOf(selector), TriggerModeLockedOf(selector), locked);
        context_.SetWriteLock(TriggerSourceOf(selector), TriggerSourceLockedOf(selector), locked);
    }
}

// The written register takes the limited entry as written and current
// value; the values re-limited after it change only their current value.
void TriggerFeatures::WriteTrigger(Feature feature, uint32_t entry)
{
    Triggers triggers = LoadTriggers(Values::Current);
    triggers.ValueOf(feature) = entry;
    triggers.Settle();
    if (SendsTriggerRecord(feature))
        SendTrigger(triggers);
    StoreTriggers(triggers, Values::Current);
    context_.state.SetWritten(feature, triggers.ValueOf(feature));
}

void TriggerFeatures::WritePeriodicSignal(Feature feature, int64_t value)
{
    PeriodicSignal signal = LoadPeriodicSignal(Values::Current);
    if (feature == Feature::PeriodicSignalDelay)
        signal.delay = value;
    else if (feature == Feature::PeriodicSignalSource)
        signal.source = static_cast<uint32_t>(value);
    else
        signal.activation = static_cast<uint32_t>(value);
    ApplyPeriodicSignal(signal, Values::Current);
    context_.state.SetWritten(feature, context_.state.Current(feature));
}

// Only FrameStart triggers the camera; the other software triggers do
// nothing.
void TriggerFeatures::ExecuteSoftwareTrigger(Feature feature)
{
    if (SelectorOf(feature) == kFrameStart)
        context_.camera.ExecuteSoftwareTrigger(kFrameStart);
}

TriggerFeatures::Triggers TriggerFeatures::LoadTriggers(Values values) const
{
    const auto valueOf = [&](Feature feature) { return static_cast<uint32_t>(Load(feature, values)); };
    Triggers triggers;
    triggers.exposureMode = valueOf(Feature::ExposureMode);
    for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
        Triggers::Selector &loaded = triggers.selectors[selector];
        loaded.mode = valueOf(TriggerModeOf(selector));
        loaded.source = valueOf(TriggerSourceOf(selector));
        loaded.activation = valueOf(TriggerActivationOf(selector));
    }
    return triggers;
}

void TriggerFeatures::StoreTriggers(const Triggers &triggers, Values values)
{
    const auto store = [&](Feature feature, uint32_t value, uint32_t validEntries) {
        Store(feature, value, values);
        context_.registers.SetValidEntries(feature, validEntries);
    };
    store(Feature::ExposureMode, triggers.exposureMode, SpecOf(Feature::ExposureMode).validEntries);
    for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
        const Triggers::Selector &stored = triggers.selectors[selector];
        store(TriggerModeOf(selector), stored.mode, stored.modeEntries);
        store(TriggerSourceOf(selector), stored.source, stored.sourceEntries);
        store(TriggerActivationOf(selector), stored.activation, stored.activationEntries);
    }
}

void TriggerFeatures::SendTrigger(const Triggers &triggers)
{
    const Triggers::Selector &frameStart = triggers.selectors[kFrameStart];
    context_.camera.ConfigureTrigger(kFrameStart, frameStart.mode, frameStart.source, frameStart.activation,
                                     kNoTriggerDelay);
}

TriggerFeatures::PeriodicSignal TriggerFeatures::LoadPeriodicSignal(Values values) const
{
    PeriodicSignal signal;
    signal.delay = Load(Feature::PeriodicSignalDelay, values);
    signal.source = static_cast<uint32_t>(Load(Feature::PeriodicSignalSource, values));
    signal.activation = static_cast<uint32_t>(Load(Feature::PeriodicSignalActivation, values));
    return signal;
}

void TriggerFeatures::ApplyPeriodicSignal(PeriodicSignal signal, Values values)
{
    const FeatureRegisters &registers = context_.registers;
    signal.delay = registers.LimitToRange(Feature::PeriodicSignalDelay, signal.delay);
    signal.source = registers.LimitToValidEntry(Feature::PeriodicSignalSource, signal.source);
    signal.activation = registers.LimitToValidEntry(Feature::PeriodicSignalActivation, signal.activation);
    context_.camera.ConfigurePeriodicSignal(kPeriodicSignal1Index, signal.source, signal.activation,
                                            static_cast<float>(signal.delay));
    Store(Feature::PeriodicSignalDelay, signal.delay, values);
    Store(Feature::PeriodicSignalSource, signal.source, values);
    Store(Feature::PeriodicSignalActivation, signal.activation, values);
}

int64_t TriggerFeatures::Load(Feature feature, Values values) const
{
    return values == Values::Written ? context_.state.Written(feature) : context_.state.Current(feature);
}

void TriggerFeatures::Store(Feature feature, int64_t value, Values values)
{
    if (values == Values::Written)
        context_.state.Commit(feature, value);
    else
        context_.state.SetCurrent(feature, value);
}
