// The words the camera module's log lines print for enumerated values.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "camera_module/feature_value_texts.h"

namespace {

template <typename Value>
std::string Text(Value value)
{
    std::ostringstream out;
    out << "(" << value << ")";
    return out.str();
}

template <typename Enumeration>
Enumeration Outside(uint32_t value)
{
    return static_cast<Enumeration>(value);
}

TEST(FeatureValueTexts, NameEachValue)
{
    EXPECT_EQ(Text(LightFrequencyMode::Manual_50Hz), "(Manual_50Hz)");
    EXPECT_EQ(Text(LightSourcePreset::CoolWhiteFluorescent4250K), "(CoolWhiteFluorescent4250K)");
    EXPECT_EQ(Text(LightSourcePreset::Daylight7500K), "(Daylight7500K)");
    EXPECT_EQ(Text(TriggerSelector::FrameStart), "(FrameStart)");
    EXPECT_EQ(Text(TriggerSelector::ExposureActive), "(ExposureActive)");
    EXPECT_EQ(Text(TriggerActivation::LevelLow), "(LevelLow)");
    EXPECT_EQ(Text(AutoMode::Continuous), "(Continuous)");
    EXPECT_EQ(Text(FocusAutoStatus::Busy), "(Busy)");
    EXPECT_EQ(Text(FocusAutoRoiMode::Manual), "(Manual)");
}

TEST(FeatureValueTexts, FoldOrMarkValuesOutsideTheEnumerators)
{
    EXPECT_EQ(Text(ColorSpace::Off), "(Off)");
    EXPECT_EQ(Text(ColorSpace::sRGB), "(sRGB)");
    EXPECT_EQ(Text(Outside<ColorSpace>(7)), "(sRGB)");
    EXPECT_EQ(Text(TriggerSource::DigitalIoLine), "(DigitalIoLine)");
    EXPECT_EQ(Text(TriggerSource::Software), "(Software)");
    EXPECT_EQ(Text(TriggerSource::PeriodicSignal), "(PeriodicSignal)");
    EXPECT_EQ(Text(Outside<TriggerSource>(9)), "(DigitalIoLine)");
    // The focus feature's values print nothing outside their set, the
    // others their number.
    EXPECT_EQ(Text(Outside<FocusAutoStatus>(2)), "()");
    EXPECT_EQ(Text(Outside<AutoMode>(3)), "()");
    EXPECT_EQ(Text(Outside<FocusAutoRoiMode>(2)), "()");
    EXPECT_EQ(Text(Outside<LightSourcePreset>(8)), "(8)");
    EXPECT_EQ(Text(Outside<TriggerActivation>(5)), "(5)");
}

} // namespace
