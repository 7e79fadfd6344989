#include <string>

#include <gtest/gtest.h>

#include "camera_device/device_info_mcm.h"
#include "gentl/framework/info_reply.h"
#include "gentl/gentl_api.h"

namespace {

CameraDeviceDescription describe(const std::string &serial, const std::string &userDefinedName)
{
    CameraDeviceDescription description;
    description.versionMajor = 1;
    description.versionMinor = 2;
    description.vendorName = "Veltra";
    description.modelName = "kwM3800-25xne";
    description.familyName = "XELO";
    description.deviceVersion = "2.3";
    description.manufacturerInfo = "made by hand";
    description.serialNumber = serial;
    description.userDefinedName = userDefinedName;
    description.captureDevicePath = "/dev/video2";
    description.cameraDevicePath = "/dev/v4l-subdev0";
    return description;
}

std::string text(IEnumerationInfo &info, int32_t command, bool isPrivate = false)
{
    char buffer[256] = {};
    size_t size = sizeof buffer;
    int32_t type = 0;
    const int32_t status =
        isPrivate ? info.GetPrivateInfo(command, &type, buffer, &size) : info.GetInfo(command, &type, buffer, &size);
    EXPECT_EQ(status, GC_ERR_SUCCESS) << command;
    EXPECT_EQ(type, INFO_DATATYPE_STRING) << command;
    return buffer;
}

int32_t number(IEnumerationInfo &info, int32_t command, bool isPrivate = false)
{
    int32_t value = -1;
    size_t size = sizeof value;
    int32_t type = 0;
    const int32_t status =
        isPrivate ? info.GetPrivateInfo(command, &type, &value, &size) : info.GetInfo(command, &type, &value, &size);
    EXPECT_EQ(status, GC_ERR_SUCCESS) << command;
    EXPECT_EQ(type, INFO_DATATYPE_INT32) << command;
    return value;
}

TEST(CDeviceInfoMCM, AnswersTheCamerasInformation)
{
    CDeviceInfoMCM info(describe("ab:1234", "Left"));
    EXPECT_STREQ(info.GetID(), "Veltra kwM3800-25xne (1234)");
    EXPECT_EQ(text(info, DEVICE_INFO_ID), "Veltra kwM3800-25xne (1234)");
    EXPECT_EQ(text(info, DEVICE_INFO_VENDOR), "Veltra");
    EXPECT_EQ(text(info, DEVICE_INFO_MODEL), "kwM3800-25xne");
    EXPECT_EQ(text(info, DEVICE_INFO_TLTYPE), "Custom");
    EXPECT_EQ(text(info, DEVICE_INFO_DISPLAYNAME), "Left (1234)");
    EXPECT_EQ(number(info, DEVICE_INFO_ACCESS_STATUS), 0);
    EXPECT_EQ(text(info, DEVICE_INFO_USER_DEFINED_NAME), "Left");
    EXPECT_EQ(text(info, DEVICE_INFO_SERIAL_NUMBER), "1234");
    EXPECT_EQ(text(info, DEVICE_INFO_VERSION), "Unknown");
    EXPECT_EQ(text(info, DEVICE_PRIVATE_INFO_PRODUCT, true), "Tavi XELO MIPI");
    EXPECT_EQ(text(info, DEVICE_PRIVATE_INFO_MANUFACTURER, true), "made by hand");
    EXPECT_EQ(text(info, DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true), "1234");
    EXPECT_EQ(text(info, DEVICE_PRIVATE_INFO_VERSION, true), "Unknown");
    EXPECT_EQ(number(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true), 5);

    for (const bool isPrivate : {false, true}) {
        int32_t type = 7;
        size_t size = 7;
        char buffer[8];
        const int32_t status =
            isPrivate ? info.GetPrivateInfo(12345, &type, buffer, &size) : info.GetInfo(12345, &type, buffer, &size);
        EXPECT_EQ(status, GC_ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(size, 0u);
    }
}

struct NamingCase {
    const char *serialText;
    const char *userDefinedName;
    const char *serial;
    const char *id;
    const char *displayName;
};

class CDeviceInfoMCMNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(CDeviceInfoMCMNaming, DerivesSerialIDAndDisplayName)
{
    const NamingCase &naming = GetParam();
    CDeviceInfoMCM info(describe(naming.serialText, naming.userDefinedName));
    EXPECT_EQ(text(info, DEVICE_INFO_SERIAL_NUMBER), naming.serial);
    EXPECT_STREQ(info.GetID(), naming.id);
    EXPECT_EQ(text(info, DEVICE_INFO_DISPLAYNAME), naming.displayName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CDeviceInfoMCMNaming,
    ::testing::Values(NamingCase{"ab:1234", "", "1234", "Veltra kwM3800-25xne (1234)", "kwM3800-25xne (1234)"},
                      NamingCase{"1234", " \t ", "1234", "Veltra kwM3800-25xne (1234)", "kwM3800-25xne (1234)"},
                      NamingCase{"ab:", "", "", "Veltra kwM3800-25xne ()", "kwM3800-25xne ()"},
                      NamingCase{"a:b:c", "Left", "b:c", "Veltra kwM3800-25xne (b:c)", "Left (b:c)"},
                      NamingCase{"", " Right", "", "Veltra kwM3800-25xne ()", " Right ()"}));

TEST(CDeviceInfoMCM, CloneCopiesTheDescription)
{
    CDeviceInfoMCM info(describe("ab:1234", "Left"));
    std::shared_ptr<IEnumerationInfo> clone = info.Clone();
    auto *copy = dynamic_cast<CDeviceInfoMCM *>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &info);
    EXPECT_STREQ(copy->GetID(), info.GetID());
    EXPECT_EQ(copy->GetDescription().cameraDevicePath, "/dev/v4l-subdev0");
    EXPECT_EQ(copy->GetDescription().captureDevicePath, "/dev/video2");
    EXPECT_EQ(copy->GetDescription().familyName, "XELO");
    EXPECT_EQ(copy->GetDescription().versionMinor, 2);
    EXPECT_EQ(text(*copy, DEVICE_INFO_DISPLAYNAME), "Left (1234)");
}

} // namespace
