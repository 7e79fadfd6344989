#pragma once

#include "camera_device/register_set/feature_context.h"

// ExposureMode, the trigger registers of the nine selector indices (mode,
// source, activation, the hidden delays and the software triggers) and the
// periodic signal.
class TriggerFeatures final : public FeatureGroup {
public:
    explicit TriggerFeatures(FeatureContext context) : context_(context) {}

    bool Serves(Feature feature) const override;
    uint16_t Write(Feature feature, int64_t value) override;
    // The periodic-signal record, then the trigger record.
    void Configure() override;
    // TriggerMode and TriggerSource of every selector: locked while
    // acquisition is active.
    void UpdateLocks() override;

private:
    // ExposureMode and the mode, source and activation of every selector
    // with their valid entries, worked on as a whole: a change settles every
    // mask that depends on it before the camera sees the result, and the set
    // stores it only once the camera accepted it.
    struct Triggers;
    // The values of the periodic-signal record.
    struct PeriodicSignal;
    // Which value of a register a group of values is taken from or
    // replaces: the written one too, as the configuration pass does, or
    // only the current one, as the re-limiting of a setter does.
    enum class Values { Written, Current };

    void WriteTrigger(Feature feature, uint32_t entry);
    void WritePeriodicSignal(Feature feature, int64_t value);
    void ExecuteSoftwareTrigger(Feature feature);

    Triggers LoadTriggers(Values values) const;
    void StoreTriggers(const Triggers &triggers, Values values);
    void SendTrigger(const Triggers &triggers);

    PeriodicSignal LoadPeriodicSignal(Values values) const;
    // Limits the values, sends the record and stores the values.
    void ApplyPeriodicSignal(PeriodicSignal signal, Values values);

    int64_t Load(Feature feature, Values values) const;
    void Store(Feature feature, int64_t value, Values values);

    FeatureContext context_;
};
