#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "camera_module/firmware/csi_pll_table.h"

namespace {

// Rows of the camera's PLL table that are known here; every table for its
// firmware holds them as they stand.
const std::vector<CsiPllEntry> KnownRows = {
    {80.0, 480.0, 48.0, 0x001A0100, 0x00140101, 0x00010008, 0x00010009, 0x00030000, 0x00030005, 0x0003000A, 0x00010009,
     0x0000003E, 0x00010012, 0x000100FF, 0},
    {81.0, 648.0, 48.0, 0x002F0301, 0x00360301, 0x00010003, 0x00010003, 0x00010000, 0x00010005, 0x0003000E, 0x00010003,
     0x0000003E, 0x0000002D, 0x000100FF, 0},
    {82.963, 1120.0, 48.0, 0x002F0301, 0x00230200, 0x00030007, 0x00010003, 0x00010000, 0x00010005, 0x00030019,
     0x00010003, 0x0000003E, 0x0000002D, 0x000100FF, 0},
    {444.0, 444.0, 48.0, 0x002F0301, 0x00250301, 0x00010003, 0x00010003, 0x00010000, 0x00030003, 0x00030000, 0x00010003,
     0x0000003E, 0x0000002D, 0x000100FF, 0},
    {1200.0, 1200.0, 48.0, 0x001A0100, 0x00320300, 0x00010008, 0x00010009, 0x00030003, 0x00030006, 0x00030000,
     0x00010009, 0x0000003E, 0x00010030, 0x000100FF, 0},
};

bool sameRow(const CsiPllEntry &a, const CsiPllEntry &b)
{
    return a.key == b.key && a.secondRate == b.secondRate && a.inputFrequency == b.inputFrequency &&
           a.pll0Divider == b.pll0Divider && a.pll1Divider == b.pll1Divider && a.cpuDivider == b.cpuDivider &&
           a.ipipeDivider == b.ipipeDivider && a.sinfDivider == b.sinfDivider && a.hinfDivider == b.hinfDivider &&
           a.hinfMipiDivider == b.hinfMipiDivider && a.ipDivider == b.ipDivider && a.spiDivider == b.spiDivider &&
           a.primarySensorDivider == b.primarySensorDivider && a.secondarySensorDivider == b.secondarySensorDivider &&
           a.spare == b.spare;
}

CsiPllEntry rowWithKey(double key)
{
    CsiPllEntry row = KnownRows.front();
    row.key = key;
    return row;
}

TEST(CsiPllTable, TheEmbeddedTableKeepsTheTablesInvariants)
{
    const CsiPllTable &table = EmbeddedCsiPllTable();
    SCOPED_TRACE(table.origin);
    ASSERT_GE(table.count, 2u);
    EXPECT_EQ(table.entries[0].key, 80.0);
    EXPECT_EQ(table.entries[table.count - 1].key, 1200.0);
    for (std::size_t i = 0; i < table.count; ++i) {
        const CsiPllEntry &entry = table.entries[i];
        SCOPED_TRACE(entry.key);
        if (i > 0) {
            EXPECT_LT(table.entries[i - 1].key, entry.key) << "keys ascend strictly";
        }
        EXPECT_EQ(entry.inputFrequency, 48.0);
        EXPECT_EQ(entry.spiDivider, 0x0000003Eu);
        EXPECT_EQ(entry.secondarySensorDivider, 0x000100FFu);
        EXPECT_EQ(entry.spare, 0u);
        EXPECT_TRUE(entry.pll0Divider == 0x001A0100 || entry.pll0Divider == 0x001A0101 ||
                    entry.pll0Divider == 0x002F0301);
        EXPECT_EQ(entry.secondRate, std::floor(entry.secondRate));
        EXPECT_GE(entry.secondRate, 444.0);
        EXPECT_LE(entry.secondRate, 1200.0);
    }
    for (const CsiPllEntry &known : KnownRows) {
        SCOPED_TRACE(known.key);
        const auto end = table.entries + table.count;
        const auto found =
            std::find_if(table.entries, end, [&](const CsiPllEntry &entry) { return entry.key == known.key; });
        ASSERT_NE(found, end);
        EXPECT_TRUE(sameRow(*found, known));
    }
}

TEST(CsiPllTable, FindsTheLastEntryWhoseKeyIsNotAboveTheRate)
{
    const std::vector<CsiPllEntry> rows = {rowWithKey(80.0), rowWithKey(82.0), rowWithKey(82.963), rowWithKey(441.6),
                                           rowWithKey(1200.0)};
    const CsiPllTable table{rows.data(), rows.size(), "test"};
    struct Case {
        float rate;
        const CsiPllEntry *entry;
    };
    const std::vector<Case> cases = {
        {80.0f, &rows[0]},   {82.5f, &rows[1]},
        {82.963f, &rows[1]}, // the float 82.96299743652344 lies below the key
        {441.6f, &rows[3]},  // the float 441.6000061035156 lies above it
        {1200.0f, &rows[4]}, {5000.0f, &rows[4]},
        {79.99f, nullptr},   {std::numeric_limits<float>::quiet_NaN(), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(IspFirmware::findPllEntry(table, c.rate), c.entry);
    }
    EXPECT_EQ(IspFirmware::minLaneDatarateMbps(), 80.0f);
    EXPECT_EQ(IspFirmware::maxLaneDatarateMbps(), 1200.0f);
}

} // namespace
