#include "camera_device/register_set/trigger_features.h"

bool TriggerFeatures::Serves(Feature) const
{
    return false;
}

uint16_t TriggerFeatures::Write(Feature, int64_t)
{
    return 0;
}

void TriggerFeatures::Configure() {}

void TriggerFeatures::UpdateLocks() {}
