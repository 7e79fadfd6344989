// The camera's GenApi description evaluated by a GenICam parser over the
// started register set, as a consumer reaches it through the remote-device
// port: the document at 0xC0000000, the register map everywhere else.

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <arv.h>
}

#include "data/embedded_documents.h"
#include "gentl/gentl_api.h"
#include "tests/camera_device/register_set_fixture.h"
#include "tests/genicam_parser/port_device.h"

namespace {

using camera_device_testing::RegisterSetTest;

// Reads at or above this address are served from the embedded description, so a consumer fetches
// the document as if it lay in device memory.
constexpr uint64_t kDocumentAddress = 0xC0000000;

class CameraDescriptionTest : public RegisterSetTest {
protected:
    // Opens the register set first, then builds the parser over a port device whose every access
    // goes through Access.
    CameraDescriptionTest()
    {
        Open();
        document_ = FindEmbeddedDocument("genicam.xml");
        if (document_ == nullptr)
            throw std::runtime_error("the camera description is not embedded");
        device_ = std::make_unique<genicam_test::PortDevice>(
            [this](bool write, uint64_t address, void *buffer, size_t *size) {
                return Access(write, address, buffer, size);
            });
        gc_ = arv_gc_new(device_->device(), document_->bytes, document_->size);
        // Cached registers make the document's invalidators and polling
        // matter, as in a consumer that caches.
        arv_gc_set_register_cache_policy(gc_, ARV_REGISTER_CACHE_POLICY_ENABLE);
    }
    ~CameraDescriptionTest() override { g_object_unref(gc_); }

    // Returns a GenTL status. Any write to the document area, or a read running past its end,
    // gives GC_ERR_ACCESS_DENIED. Other addresses are narrowed to 32 bits and go to the register
    // map, whose nonzero status becomes GC_ERR_ERROR. For example, a 16-byte read at 0xC0000010
    // copies document bytes 16 to 31.
    int32_t Access(bool write, uint64_t address, void *buffer, size_t *size)
    {
        if (address >= kDocumentAddress) {
            const uint64_t offset = address - kDocumentAddress;
            // A read ending exactly at the document's end passes, since offset + size equals the
            // size.
            if (write || offset + *size > document_->size)
                return GC_ERR_ACCESS_DENIED;
            std::memcpy(buffer, document_->bytes + offset, *size);
            return GC_ERR_SUCCESS;
        }
        const auto length = static_cast<uint32_t>(*size);
        const auto start = static_cast<uint32_t>(address);
        const uint16_t status = write ? Map().write(start, buffer, length) : Map().read(start, buffer, length);
        return status == 0 ? GC_ERR_SUCCESS : GC_ERR_ERROR;
    }

    // A missing node fails the test but still returns null to the caller.
    ArvGcNode *Node(const std::string &name)
    {
        ArvGcNode *node = arv_gc_get_node(gc_, name.c_str());
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    ArvGcFeatureNode *Feature(const std::string &name) { return ARV_GC_FEATURE_NODE(Node(name)); }

    // Reads any feature as text. A parser error is reported as a test failure and gives an empty
    // string.
    std::string Get(const std::string &name)
    {
        GError *error = nullptr;
        const char *value = arv_gc_feature_node_get_value_as_string(Feature(name), &error);
        const std::string text = value != nullptr ? value : "";
        Check(name, error);
        return text;
    }
    // std::stod throws on an empty text, so a failed read also ends the test with an exception.
    double GetNumber(const std::string &name) { return std::stod(Get(name)); }
    // True when the parser and the camera took the value.
    bool Set(const std::string &name, const std::string &value)
    {
        GError *error = nullptr;
        // The error is cleared rather than reported, so tests can expect a refusal.
        arv_gc_feature_node_set_value_from_string(Feature(name), value.c_str(), &error);
        const bool taken = error == nullptr;
        g_clear_error(&error);
        return taken;
    }
    void Execute(const std::string &name)
    {
        GError *error = nullptr;
        arv_gc_command_execute(ARV_GC_COMMAND(Node(name)), &error);
        Check(name, error);
    }
    bool Available(const std::string &name) { return arv_gc_feature_node_is_available(Feature(name), nullptr); }
    bool Locked(const std::string &name) { return arv_gc_feature_node_is_locked(Feature(name), nullptr); }

    // The features below Root, categories left out.
    std::vector<std::string> PublicFeatures()
    {
        std::vector<std::string> features;
        std::set<std::string> seen;
        Collect("Root", features, seen);
        return features;
    }

private:
    // The GError is taken by value, so clearing it frees the error and nulls only this copy.
    void Check(const std::string &name, GError *error)
    {
        if (error != nullptr) {
            ADD_FAILURE() << name << ": " << error->message;
            g_clear_error(&error);
        }
    }

    // Walks categories depth first in document order; non-categories are the leaves. The seen set
    // stops a node listed under two categories from being visited twice.
    void Collect(const std::string &name, std::vector<std::string> &features, std::set<std::string> &seen)
    {
        ArvGcNode *node = Node(name);
        if (node == nullptr || !seen.insert(name).second)
            return;
        if (!ARV_IS_GC_CATEGORY(node)) {
            features.push_back(name);
            return;
        }
        for (const GSList *item = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); item; item = item->next)
            Collect(static_cast<const char *>(item->data), features, seen);
    }

    const EmbeddedDocument *document_ = nullptr;
    std::unique_ptr<genicam_test::PortDevice> device_;
    ArvGc *gc_ = nullptr;
};

TEST_F(CameraDescriptionTest, EveryFeatureOfTheTreeReads)
{
    const std::vector<std::string> features = PublicFeatures();
    // The count pins the size of the public tree, so any feature added to or removed from it shows
    // here.
    EXPECT_EQ(features.size(), 85u);
    for (const std::string &name : features) {
        ArvGcNode *node = Node(name);
        // Commands have no value to read, and an unavailable feature would fail its read, so both
        // are skipped.
        if (ARV_IS_GC_COMMAND(node) || !Available(name))
            continue;
        SCOPED_TRACE(name);
        Get(name);
    }
    // Spot checks of values the started register set reports.
    EXPECT_EQ(Get("PixelFormat"), "YUV422_8_UYVY");
    EXPECT_EQ(GetNumber("Width"), 4208);
    EXPECT_EQ(Get("DeviceFirmwareVersion"), "1.0.0");
    EXPECT_EQ(Get("VltV4lDevicePath"), "/dev/video0");
}

// Each writable feature takes the value it reads back, and refuses a value
// its limits or entries do not allow without changing.
TEST_F(CameraDescriptionTest, WritableFeaturesTakeTheirValueAndRefuseAnInvalidOne)
{
    ASSERT_TRUE(Set("VltColorSpace", "Off")); // unlocks Gamma
    ASSERT_TRUE(Set("ExposureAuto", "Off"));
    const struct {
        const char *feature;
        const char *invalid;
    } cases[] = {
        {"Width", "4216"},
        {"Height", "3121"},
        {"OffsetX", "8"},
        {"OffsetY", "8"},
        {"PixelFormat", "Mono8"},
        {"TestPattern", "NoSuchPattern"},
        {"ExposureTime", "67"},
        {"ExposureAuto", "Once"},
        {"ExposureMode", "NoSuchMode"},
        {"AcquisitionFrameRate", "300"},
        {"TriggerMode", "NoSuchMode"},
        {"TriggerSource", "NoSuchSource"},
        {"TriggerActivation", "RisingEdge"},
        {"AutoFunctionProfile", "NoSuchProfile"},
        {"Gain", "40"},
        {"GainAuto", "Once"},
        {"Gamma", "5"},
        {"VltColorSpace", "NoSuchSpace"},
        {"VltLightSourcePreset", "Tungsten2800K"},
        {"VltVignettingCorrectionMode", "NoSuchMode"},
        {"BalanceRatio", "9"},
        {"BalanceWhiteAuto", "NoSuchMode"},
        {"VltSharpnessEnhancement", "2"},
        {"VltSaturation", "4"},
        {"VltBrightness", "1.5"},
        {"VltContrastMode", "NoSuchMode"},
        {"VltContrast", "-1.5"},
        {"VltScalingFactor", "5"},
        {"VltAdaptiveToneMappingMode", "NoSuchMode"},
        {"VltFlareRemovalAuto", "NoSuchMode"},
        {"VltPeriodicSignalDelay", "2000000"},
        {"VltPeriodicSignalSource", "PtpClock"},
        {"VltPeriodicSignalActivation", "LevelHigh"},
        {"TLParamsLocked", "2"},
    };
    // Each feature must take back the value it reads, then refuse the invalid one without change,
    // which the last Get confirms.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.feature);
        const std::string before = Get(c.feature);
        EXPECT_TRUE(Set(c.feature, before)) << before;
        EXPECT_FALSE(Set(c.feature, c.invalid));
        EXPECT_EQ(Get(c.feature), before);
    }
    EXPECT_TRUE(Set("AcquisitionFrameRateEnable", "true"));
    EXPECT_EQ(Get("AcquisitionFrameRateEnable"), "true");
}

TEST_F(CameraDescriptionTest, GainInDecibelsReachesTheGainRegister)
{
    ASSERT_TRUE(Set("GainAuto", "Off"));
    // 6.0206 dB is 20·log10(2), a doubling; the gain register is expected near 512 for it, within
    // one count, and the feature reads back within 0.01 dB.
    ASSERT_TRUE(Set("Gain", "6.0206"));
    EXPECT_NEAR(Read(Feature::Gain), 512, 1);
    EXPECT_NEAR(GetNumber("Gain"), 6.0206, 0.01);
}

TEST_F(CameraDescriptionTest, BalanceRatioSelectorPicksTheRatioRegister)
{
    ASSERT_TRUE(Set("BalanceWhiteAuto", "Off"));
    ASSERT_TRUE(Set("BalanceRatioSelector", "Blue"));
    // The blue ratio register holds 6413 in steps of 1/4096, which reads as about 1.5657. Writing
    // 2 stores 2 × 4096 = 8192 and leaves red at 6404.
    EXPECT_NEAR(GetNumber("BalanceRatio"), 6413.0 / 4096.0, 1e-4);
    ASSERT_TRUE(Set("BalanceRatio", "2"));
    EXPECT_EQ(Read(Feature::BalanceRatioBlue), 8192u);
    EXPECT_EQ(Read(Feature::BalanceRatioRed), 6404u);
}

TEST_F(CameraDescriptionTest, TriggerActivationIsAvailableOnlyWithLine1)
{
    // TriggerActivation is available with Line1 as the source and unavailable with Software.
    // Turning TriggerMode on then reaches the module with Line1 as DigitalIoLine 0 and the chosen
    // activation.
    ASSERT_EQ(Get("TriggerSelector"), "FrameStart");
    EXPECT_TRUE(Available("TriggerActivation"));
    ASSERT_TRUE(Set("TriggerSource", "Software"));
    EXPECT_FALSE(Available("TriggerActivation"));
    ASSERT_TRUE(Set("TriggerSource", "Line1"));
    EXPECT_TRUE(Available("TriggerActivation"));
    ASSERT_TRUE(Set("TriggerActivation", "LevelLow"));
    ASSERT_TRUE(Set("TriggerMode", "On"));
    EXPECT_EQ(Take().back(), "module.ConfigureTrigger(FrameStart, true, DigitalIoLine 0, LevelLow, 0)");
}

TEST_F(CameraDescriptionTest, AcquisitionLocksHoldUntilTheStop)
{
    // While acquiring, the image format and trigger features are locked and a write to them is
    // refused; after the stop, the same write is taken.
    Execute("AcquisitionStart");
    for (const char *feature : {"Width", "Height", "PixelFormat", "TriggerMode", "TriggerSource"})
        EXPECT_TRUE(Locked(feature)) << feature;
    EXPECT_FALSE(Set("Width", "2000"));
    Execute("AcquisitionStop");
    EXPECT_FALSE(Locked("Width"));
    EXPECT_TRUE(Set("Width", "2000"));
}

TEST_F(CameraDescriptionTest, StreamingEndRefreshesTheFeaturesItChanged)
{
    // While streaming is open, AcquisitionStart is unavailable. The end then refreshes the changed
    // features: VltContrast reads 0 and is locked despite the 0.5 set, and PayloadSize follows the
    // new width as 2000 × 3120 × 2 = 12,480,000 bytes.
    EXPECT_FALSE(Available("DeviceRegistersStreamingEnd"));
    Execute("DeviceRegistersStreamingStart");
    EXPECT_TRUE(Available("DeviceRegistersStreamingEnd"));
    EXPECT_FALSE(Available("AcquisitionStart"));
    ASSERT_TRUE(Set("VltAdaptiveToneMappingMode", "Off"));
    ASSERT_TRUE(Set("VltContrast", "0.5"));
    ASSERT_TRUE(Set("Width", "2000"));
    Execute("DeviceRegistersStreamingEnd");
    EXPECT_EQ(GetNumber("VltContrast"), 0);
    EXPECT_TRUE(Locked("VltContrast"));
    EXPECT_EQ(GetNumber("PayloadSize"), 2000 * 3120 * 2);
    EXPECT_TRUE(Available("AcquisitionStart"));
    // The feature persistence commands share the streaming registers.
    Execute("DeviceFeaturePersistenceStart");
    EXPECT_TRUE(Available("DeviceFeaturePersistenceEnd"));
    Execute("DeviceFeaturePersistenceEnd");
    // Ending persistence also closes the shared streaming state, so DeviceRegistersStreamingEnd is
    // unavailable again.
    EXPECT_FALSE(Available("DeviceRegistersStreamingEnd"));
}

} // namespace
