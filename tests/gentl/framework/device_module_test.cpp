#include <gtest/gtest.h>

#include "fake_modules.h"
#include "port_access.h"

namespace {

using namespace port_access;

std::shared_ptr<fakes::FakeDevice> OpenDevice(int32_t openFlags)
{
    auto device = std::make_shared<fakes::FakeDevice>(fakes::MakeDeviceInfo("7"), nullptr, openFlags);
    device->SetHandle(EnterModuleHandle(device));
    EXPECT_EQ(device->Open(), GC_ERR_SUCCESS);
    return device;
}

TEST(DeviceModuleTest, AccessStatusFollowsTheOpenFlags)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {DEVICE_ACCESS_NONE, DEVICE_ACCESS_STATUS_NOACCESS},
        {DEVICE_ACCESS_READONLY, DEVICE_ACCESS_STATUS_READONLY},
        {DEVICE_ACCESS_CONTROL, DEVICE_ACCESS_STATUS_READWRITE},
        {DEVICE_ACCESS_EXCLUSIVE, DEVICE_ACCESS_STATUS_READWRITE},
        {DEVICE_ACCESS_UNKNOWN, DEVICE_ACCESS_STATUS_UNKNOWN},
        {1000, DEVICE_ACCESS_STATUS_UNKNOWN},
    };
    for (const auto &[flags, status] : cases) {
        SCOPED_TRACE(flags);
        auto device = OpenDevice(flags);
        EXPECT_EQ(device->GetAccessStatus(), status);
        EXPECT_EQ(ReadUInt32(*device, 0x940), 1u);
        device->Close();
        EXPECT_EQ(device->GetAccessStatus(), DEVICE_ACCESS_STATUS_UNKNOWN);
    }
}

TEST(DeviceModuleTest, InformationRegisters)
{
    auto device = OpenDevice(DEVICE_ACCESS_CONTROL);
    EXPECT_EQ(ReadText(*device, 0x108, 256), "Veltra kwM3800-25xne (7)");
    EXPECT_EQ(ReadText(*device, 0x208, 256), "7");
    EXPECT_EQ(ReadText(*device, 0x308, 256), "Veltra");
    EXPECT_EQ(ReadText(*device, 0x408, 256), "kwM3800-25xne");
    EXPECT_EQ(ReadText(*device, 0x508, 256), "product");
    EXPECT_EQ(ReadText(*device, 0x608, 256), "1.0");
    EXPECT_EQ(ReadText(*device, 0x708, 256), "maker");
    EXPECT_EQ(ReadText(*device, 0x840, 256), "camera 7");
    EXPECT_EQ(ReadUInt32(*device, 0x808), 5u);
    EXPECT_EQ(ReadUInt32(*device, 0x94C), 1u);
    EXPECT_EQ(ReadUInt32(*device, 0x4), 0u);
    EXPECT_EQ(device->GetID(), "Veltra kwM3800-25xne (7)");
    EXPECT_EQ(PortInfoText(*device, PORT_INFO_PORTNAME), "DevicePort");
    uint32_t urls = 0;
    ASSERT_EQ(device->GetNumPortURLs(&urls), GC_ERR_SUCCESS);
    EXPECT_EQ(urls, 1u);
    EXPECT_EQ(UrlList(*device).rfind("local:///GenTLDevice.xml;1000;", 0), 0u);
    device->Close();
    EXPECT_EQ(device->GetID(), "");
}

TEST(DeviceModuleTest, StreamSelectorAndStreams)
{
    auto device = OpenDevice(DEVICE_ACCESS_CONTROL);
    EXPECT_EQ(ReadText(*device, 0x8, 256), "No Stream selected");
    WriteUInt32(*device, 0x0, 0);
    EXPECT_EQ(ReadText(*device, 0x8, 256), "Stream0");
    WriteUInt32(*device, 0x0, 3);
    EXPECT_EQ(ReadText(*device, 0x8, 256), "No Stream selected");
    EXPECT_EQ(ReadUInt32(*device, 0x0), 3u);

    uint32_t count = 0;
    ASSERT_EQ(device->GetNumDataStreams(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    char id[16];
    size_t size = sizeof id;
    ASSERT_EQ(device->GetDataStreamID(0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Stream0");
    EXPECT_EQ(device->GetDataStreamID(1, id, &size), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(device->GetDataStreamID(0, id, nullptr), GC_ERR_INVALID_PARAMETER);

    void *stream = nullptr;
    EXPECT_EQ(device->OpenDataStream("Stream1", &stream), GC_ERR_INVALID_PARAMETER);
    ASSERT_EQ(device->OpenDataStream("Stream0", &stream), GC_ERR_SUCCESS);
    EXPECT_EQ(device->OpenDataStream("Stream0", &stream), GC_ERR_RESOURCE_IN_USE);
    auto opened = device->lastStream;
    EXPECT_EQ(opened->GetParent(), device->GetHandle());
    EXPECT_EQ(device->CloseDataStream("Stream0"), GC_ERR_SUCCESS);
    EXPECT_EQ(device->CloseDataStream("Stream0"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(opened->closes, 1);

    // Closing the device closes its open streams.
    ASSERT_EQ(device->OpenDataStream("Stream0", &stream), GC_ERR_SUCCESS);
    opened = device->lastStream;
    device->Close();
    EXPECT_EQ(opened->closes, 1);
    EXPECT_EQ(device->GetNumDataStreams(&count), GC_ERR_NOT_INITIALIZED);
}

TEST(DeviceModuleTest, DeviceLostNotification)
{
    auto device = OpenDevice(DEVICE_ACCESS_CONTROL);
    EXPECT_FALSE(device->ConsumeEventNotification(0));

    WriteUInt32(*device, 0x9A4, CDefaultDevice::kNotificationOn);
    EXPECT_TRUE(device->ConsumeEventNotification(0));
    EXPECT_TRUE(device->ConsumeEventNotification(0));
    EXPECT_FALSE(device->ConsumeEventNotification(1));

    WriteUInt32(*device, 0x9A4, CDefaultDevice::kNotificationOnce);
    EXPECT_EQ(ReadUInt32(*device, 0x9A4), CDefaultDevice::kNotificationOnce);
    EXPECT_TRUE(device->ConsumeEventNotification(0));
    EXPECT_FALSE(device->ConsumeEventNotification(0));
    EXPECT_EQ(ReadUInt32(*device, 0x9A4), CDefaultDevice::kNotificationOff);

    // With another event selected, EventNotification changes nothing.
    WriteUInt32(*device, 0x9A0, 1);
    WriteUInt32(*device, 0x9A4, CDefaultDevice::kNotificationOn);
    EXPECT_FALSE(device->ConsumeEventNotification(0));
    WriteUInt32(*device, 0x9A0, 0);
    EXPECT_EQ(ReadUInt32(*device, 0x9A4), CDefaultDevice::kNotificationOff);
    device->Close();
}

} // namespace
