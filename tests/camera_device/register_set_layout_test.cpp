#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/registers/register_status.h"
#include "tests/camera_device/register_set_fixture.h"

namespace {

using camera_device_testing::RegisterSetTest;

TEST(RegisterTable, RowsDescribeTheirFeaturesInAddressOrder)
{
    const RegisterSpec *table = RegisterTable();
    for (std::size_t i = 0; i < kFeatureCount; ++i) {
        EXPECT_EQ(IndexOf(table[i].feature), i) << table[i].className;
        if (i > 0 && i != kBootstrapRegisterCount) {
            EXPECT_LT(table[i - 1].address, table[i].address) << table[i].className;
        }
    }
}

TEST(RegisterTable, HoldsTheKindsOfTheCameraRegisters)
{
    std::map<RegisterKind, int> bootstrap;
    std::map<RegisterKind, int> features;
    for (std::size_t i = 0; i < kFeatureCount; ++i)
        ++(i < kBootstrapRegisterCount ? bootstrap : features)[RegisterTable()[i].kind];
    using K = RegisterKind;
    EXPECT_EQ(bootstrap, (std::map<K, int>{{K::NumericROUnsigned, 2},
                                           {K::NumericRWUnsigned, 2},
                                           {K::StringRO, 5},
                                           {K::StringRW, 1},
                                           {K::Uint64RO, 4}}));
    EXPECT_EQ(features, (std::map<K, int>{{K::NumericROUnsigned, 6},
                                          {K::NumericRWUnsigned, 12},
                                          {K::NumericRWSigned, 16},
                                          {K::EnumRO, 1},
                                          {K::EnumRW, 42},
                                          {K::BoolRO, 34},
                                          {K::BoolRW, 15},
                                          {K::StringRO, 2}}));
}

TEST(RegisterTable, TriggerRegistersOfASelectorBelongTogether)
{
    for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
        for (Feature feature :
             {TriggerModeOf(selector), TriggerSourceOf(selector), TriggerActivationOf(selector),
              TriggerDelayOf(selector), TriggerModeLockedOf(selector), TriggerSourceLockedOf(selector)})
            EXPECT_EQ(SelectorOf(feature), selector) << SpecOf(feature).className;
        const Feature software = TriggerSoftwareOf(selector);
        EXPECT_EQ(software == Feature::Count, selector == 2 || selector == 5 || selector == 8);
        if (software != Feature::Count) {
            EXPECT_EQ(SelectorOf(software), selector);
        }
    }
    EXPECT_EQ(SpecOf(TriggerSourceOf(2)).address, 0x10001140u);
    EXPECT_EQ(SpecOf(TriggerSourceOf(3)).address, 0x100015A0u);
    EXPECT_EQ(SpecOf(TriggerSourceLockedOf(3)).address, 0x10000418u);
    EXPECT_EQ(SpecOf(TriggerSoftwareOf(3)).address, 0x10001CC8u);
}

// The blocks as the started set lays them out: every block ends before the
// next one starts, and the feature blocks span 0x10000004 to 0x10001CF7.
TEST_F(RegisterSetTest, BlocksFollowEachOtherWithoutOverlap)
{
    Open();
    const RegisterSpec *table = RegisterTable();
    const auto length = [this](Feature feature) { return set_->Register(feature).length(); };
    for (std::size_t i = 0; i + 1 < kFeatureCount; ++i) {
        if (i + 1 == kBootstrapRegisterCount)
            continue;
        const uint64_t end = uint64_t{table[i].address} + length(table[i].feature);
        EXPECT_LE(end, table[i + 1].address) << table[i].className;
    }
    const Feature lastBlock = static_cast<Feature>(IndexOf(Feature::DeviceReset) - 1);
    EXPECT_EQ(SpecOf(lastBlock).address + length(lastBlock), 0x10001CF8u);
    // DeviceReset is a value-only word at the top of the feature map.
    EXPECT_EQ(length(Feature::DeviceReset), 4u);
    EXPECT_EQ(length(Feature::DevicePath), 256u);
    EXPECT_EQ(length(Feature::DeviceFirmwareVersion), 236u);
}

TEST_F(RegisterSetTest, MapEdgesAnswerByPolicy)
{
    Open();
    uint8_t bytes[8] = {};
    // Unmapped space of the feature map reads as zeros and refuses writes.
    EXPECT_EQ(Map().read(0x10000000, bytes, 4), 0);
    EXPECT_EQ(Map().write(0x10000000, bytes, 4), GenCPStatus::InvalidAddress);
    EXPECT_EQ(Map().write(0x10001C7C, bytes, 4), GenCPStatus::InvalidAddress);
    // The family name has no register: the bootstrap policy refuses it.
    EXPECT_EQ(Map().read(0x84, bytes, 4), GenCPStatus::InvalidAddress);
    EXPECT_EQ(Map().read(0xFFFFFFF0, bytes, 4), 0);
    EXPECT_EQ(LoadLittleEndian(bytes, 4), 0u);
}

TEST_F(RegisterSetTest, BootstrapBlockReadsTheSameThroughEitherMap)
{
    bridge_->set(0x0000, {0x00, 0x01, 0x00, 0x02});
    Open();
    uint8_t throughFeatureMap[4] = {};
    uint8_t direct[4] = {};
    ASSERT_EQ(Map().read(0x0, throughFeatureMap, 4), 0);
    ASSERT_EQ(set_->BootstrapMap().read(0x0, direct, 4), 0);
    EXPECT_EQ(LoadLittleEndian(throughFeatureMap, 4), 0x00010002u);
    EXPECT_EQ(LoadLittleEndian(direct, 4), 0x00010002u);
}

TEST(CameraRegisterSet, NeedsAFacadeAndDeletesNothingForNull)
{
    EXPECT_THROW(CreateCameraInitializer(nullptr), std::runtime_error);
    DeleteCameraInitializer(nullptr);
}

} // namespace
