#include "camera_module/firmware/csi_pll_table.h"

namespace IspFirmware {

float minLaneDatarateMbps()
{
    return 80.0f;
}

float maxLaneDatarateMbps()
{
    return 1200.0f;
}

const CsiPllEntry *findPllEntry(float rateMbps)
{
    return findPllEntry(EmbeddedCsiPllTable(), rateMbps);
}

const CsiPllEntry *findPllEntry(const CsiPllTable &table, float rateMbps)
{
    const double rate = rateMbps;
    // An entry serves the rate when its key is at or below it; NaN is at or
    // below nothing.
    for (std::size_t i = table.count; i-- > 0;)
        if (table.entries[i].key <= rate)
            return &table.entries[i];
    return nullptr;
}

} // namespace IspFirmware
