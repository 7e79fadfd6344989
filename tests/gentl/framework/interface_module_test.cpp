/*
 * Drives FakeInterface through the default interface's register port and its device calls. Each
 * test opens an interface under a registered handle, with either the one camera record camera_ or
 * no records. It then reads and writes port registers by address through the port_access helpers
 * and closes the interface at the end. The tests pin down several behaviours: the device count
 * needs a list update, and the selected-device registers show set texts for a valid and an
 * out-of-range selection. They also check how opening a device changes the reported access status,
 * and which error codes come back for unknown, unopened and repeated devices.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "data/embedded_documents.h"
#include "fake_modules.h"
#include "gentl/framework/interface_info.h"
#include "port_access.h"

namespace {

using namespace port_access;

class InterfaceModuleTest : public ::testing::Test {
protected:
    std::shared_ptr<fakes::FakeInterface> OpenInterface(std::vector<std::shared_ptr<CDefaultDeviceInfo>> cameras)
    {
        auto info =
            std::make_shared<CDefaultInterfaceInfo>("Veltra XELO GenTL Interface Module", "Custom", "MIPI CSI-2", 5);
        auto module = std::make_shared<fakes::FakeInterface>(info, nullptr, std::move(cameras));
        // The handle is set before Open because CreateDevice parents each device to GetHandle().
        module->SetHandle(EnterModuleHandle(module));
        EXPECT_EQ(module->Open(), GC_ERR_SUCCESS);
        return module;
    }

    // The record's own status is READWRITE, which the interface reports again once no device is
    // open on it.
    std::shared_ptr<CDefaultDeviceInfo> camera_ = fakes::MakeDeviceInfo("42", DEVICE_ACCESS_STATUS_READWRITE);
};

TEST_F(InterfaceModuleTest, DeviceCountNeedsAnUpdate)
{
    auto module = OpenInterface({camera_});
    uint32_t count = 9;
    // Before the first UpdateDeviceList the count is unavailable, and count itself is not checked.
    EXPECT_EQ(module->GetNumDevices(&count), GC_ERR_NOT_AVAILABLE);
    ASSERT_EQ(module->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);
    ASSERT_EQ(module->GetNumDevices(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);

    auto empty = OpenInterface({});
    ASSERT_EQ(empty->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);
    ASSERT_EQ(empty->GetNumDevices(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
    module->Close();
    empty->Close();
}

TEST_F(InterfaceModuleTest, PortRegistersBeforeAnySelection)
{
    auto module = OpenInterface({camera_});
    EXPECT_EQ(ReadText(*module, 0x0, 256), "Veltra XELO GenTL Interface Module");
    EXPECT_EQ(ReadText(*module, 0x100, 256), "MIPI CSI-2");
    EXPECT_EQ(ReadUInt32(*module, 0x284), 5u);
    EXPECT_EQ(ReadUInt32(*module, 0x288), 1u);
    EXPECT_EQ(ReadUInt32(*module, 0x28C), 5u);
    // With nothing selected, 0x380 and 0x488 read "No device selected" while 0x550 reads it with a
    // capital D; the text is compared exactly.
    EXPECT_EQ(ReadText(*module, 0x380, 256), "No device selected");
    EXPECT_EQ(ReadText(*module, 0x488, 64), "No device selected");
    EXPECT_EQ(ReadText(*module, 0x550, 64), "No Device selected");
    EXPECT_EQ(ReadText(*module, 0x508, 32), "Custom");

    uint32_t value = 0;
    size_t size = sizeof value;
    // Reading 0x280 throws from the register map instead of returning a status.
    EXPECT_THROW(module->ReadPort(0x280, &value, &size), CRegisterMap::access_error);

    const EmbeddedDocument *document = FindEmbeddedDocument("Interface.xml");
    ASSERT_NE(document, nullptr);
    std::ostringstream url;
    // The expected URL ends in the embedded Interface.xml size in hex, so a size of 4660 gives
    // "1234"; UrlList must add two NUL bytes after it.
    url << "local:///GenTLInterface.xml;700;" << std::hex << document->size;
    EXPECT_EQ(UrlList(*module), url.str() + std::string("\0\0", 2));
    module->Close();
}

TEST_F(InterfaceModuleTest, DeviceSelectorShowsTheSelectedDevice)
{
    auto module = OpenInterface({camera_});
    // After 1 is written to 0x280, writing index 0 to 0x484 selects camera_, and the registers
    // show its ID, vendor, model and serial.
    WriteUInt32(*module, 0x280, 1);
    WriteUInt32(*module, 0x484, 0);
    EXPECT_EQ(ReadText(*module, 0x380, 256), camera_->GetID());
    EXPECT_EQ(ReadText(*module, 0x488, 64), "Veltra");
    EXPECT_EQ(ReadText(*module, 0x4C8, 64), "kwM3800-25xne");
    EXPECT_EQ(ReadText(*module, 0x550, 64), "42");

    // Index 1 is past the one camera: the texts fall back to "No Device selected", 0x54C reads 0
    // and 0x484 keeps the written 1.
    WriteUInt32(*module, 0x484, 1);
    EXPECT_EQ(ReadText(*module, 0x380, 256), "No Device selected");
    EXPECT_EQ(ReadText(*module, 0x488, 64), "No Device selected");
    EXPECT_EQ(ReadUInt32(*module, 0x54C), 0u);
    EXPECT_EQ(ReadUInt32(*module, 0x484), 1u);
    EXPECT_EQ(ReadUInt32(*module, 0x290), 0u);
    module->Close();
}

TEST_F(InterfaceModuleTest, AccessStatusComesFromTheOpenDevice)
{
    auto module = OpenInterface({camera_});
    const char *id = camera_->GetID();
    int32_t status = -1;
    int32_t type = 0;
    size_t size = sizeof status;
    ASSERT_EQ(module->GetDeviceInfo(id, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(status, DEVICE_ACCESS_STATUS_READWRITE);

    WriteUInt32(*module, 0x484, 0);
    void *device = nullptr;
    // Opening read-only changes the status reported by register 0x54C and by GetDeviceInfo;
    // closing restores the record's READWRITE.
    ASSERT_EQ(module->OpenDevice(id, DEVICE_ACCESS_READONLY, &device), GC_ERR_SUCCESS);
    EXPECT_NE(device, nullptr);
    EXPECT_EQ(ReadUInt32(*module, 0x54C), static_cast<uint32_t>(DEVICE_ACCESS_STATUS_READONLY));
    ASSERT_EQ(module->GetDeviceInfo(id, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(status, DEVICE_ACCESS_STATUS_READONLY);
    EXPECT_EQ(type, INFO_DATATYPE_INT32);

    ASSERT_EQ(module->CloseDevice(id), GC_ERR_SUCCESS);
    ASSERT_EQ(module->GetDeviceInfo(id, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(status, DEVICE_ACCESS_STATUS_READWRITE);
    module->Close();
}

TEST_F(InterfaceModuleTest, OpenAndCloseDevices)
{
    auto module = OpenInterface({camera_});
    const char *id = camera_->GetID();
    void *device = nullptr;
    EXPECT_EQ(module->OpenDevice("unknown", DEVICE_ACCESS_CONTROL, &device), GC_ERR_INVALID_ID);
    // A known ID that is not open gives GC_ERR_INVALID_PARAMETER, an unknown one gives
    // GC_ERR_INVALID_ID, and a second open gives GC_ERR_RESOURCE_IN_USE.
    EXPECT_EQ(module->CloseDevice(id), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(module->CloseDevice("unknown"), GC_ERR_INVALID_ID);

    ASSERT_EQ(module->OpenDevice(id, DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
    void *again = nullptr;
    EXPECT_EQ(module->OpenDevice(id, DEVICE_ACCESS_CONTROL, &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(module->CloseDevice(id), GC_ERR_SUCCESS);
    EXPECT_EQ(module->CloseDevice(id), GC_ERR_INVALID_PARAMETER);

    int32_t type = 0;
    size_t size = 0;
    EXPECT_EQ(module->GetDeviceInfo("unknown", DEVICE_INFO_ID, &type, nullptr, &size), GC_ERR_INVALID_ID);
    module->Close();
}

TEST_F(InterfaceModuleTest, EmptyListAnswersNotInitialised)
{
    auto module = OpenInterface({});
    int32_t type = 0;
    size_t size = 0;
    // With no listed devices, even an unknown ID gives GC_ERR_NOT_INITIALIZED rather than
    // GC_ERR_INVALID_ID.
    EXPECT_EQ(module->GetDeviceInfo("x", DEVICE_INFO_ID, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    module->Close();
}

TEST_F(InterfaceModuleTest, CloseClosesDevicesAndForgetsTheID)
{
    auto module = OpenInterface({camera_});
    EXPECT_EQ(module->GetID(), "Veltra XELO GenTL Interface Module");
    void *device = nullptr;
    ASSERT_EQ(module->OpenDevice(camera_->GetID(), DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);

    // The device is still open here. Close must succeed anyway, and afterwards the ID is empty and
    // list and port queries answer GC_ERR_NOT_INITIALIZED.
    ASSERT_EQ(module->Close(), GC_ERR_SUCCESS);
    EXPECT_EQ(module->GetID(), "");
    uint32_t count = 0;
    EXPECT_EQ(module->GetNumDevices(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(module->GetNumPortURLs(&count), GC_ERR_NOT_INITIALIZED);
}

} // namespace
