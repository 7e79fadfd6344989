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
    FeatureContext context_;
};
