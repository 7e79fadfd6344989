/*
 * Drives SystemMCM, the system module, through its GenTL calls and its register port. The fixture
 * builds each system from CreateSystemInfo and an interface factory, after installing the product
 * identity, and enters it into the module handles. Most tests use a fake factory that yields one
 * interface with one device. The tests check that calls before Open answer not-initialised, and
 * that the port serves the embedded System.xml and the information registers. They also check that
 * the interface list fills on update or on first open, and that Close also closes opened
 * interfaces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "data/embedded_documents.h"
#include "fake_modules.h"
#include "gentl/framework/system_info.h"
#include "gentl/framework/system_mcm.h"
#include "gentl/module_path.h"
#include "port_access.h"
#include "product_identity.h"

namespace {

using namespace port_access;

constexpr const char *kInterfaceID = "Veltra XELO GenTL Interface Module";

class SystemModuleTest : public ::testing::Test {
protected:
    // InstallProductIdentity runs before the system is made; the tests then find the identity
    // strings in the port's text registers.
    std::shared_ptr<SystemMCM> MakeSystem(InterfaceFactory factory)
    {
        InstallProductIdentity();
        auto system = std::make_shared<SystemMCM>(CreateSystemInfo(), std::move(factory));
        // The handle from EnterModuleHandle is stored back into the module, and a later test
        // checks that it survives Close.
        system->SetHandle(EnterModuleHandle(system));
        return system;
    }

    std::shared_ptr<SystemMCM> OpenSystem()
    {
        auto system = MakeSystem(fakes::MakeInterfaceFactory({fakes::MakeDeviceInfo("1")}));
        EXPECT_EQ(system->Open(), GC_ERR_SUCCESS);
        return system;
    }
};

TEST_F(SystemModuleTest, ClosedModuleAnswersNotInitialised)
{
    // A null factory is enough here, since no interface is opened.
    auto system = MakeSystem(nullptr);
    uint32_t count = 0;
    void *event = nullptr;
    EXPECT_EQ(system->GetNumPortURLs(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->GetNumInterfaces(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->RegisterEvent(0, &event), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->UpdateInterfaceList(nullptr, 0), GC_ERR_NOT_INITIALIZED);

    // Once open, the calls pass the initialisation check, and event registration is then refused
    // as not implemented.
    ASSERT_EQ(system->Open(), GC_ERR_SUCCESS);
    EXPECT_EQ(system->RegisterEvent(0, &event), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(system->UnregisterEvent(0), GC_ERR_NOT_IMPLEMENTED);
    system->Close();
}

TEST_F(SystemModuleTest, PortServesTheSystemDocument)
{
    auto system = OpenSystem();
    uint32_t count = 0;
    ASSERT_EQ(system->GetNumPortURLs(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);

    const EmbeddedDocument *document = FindEmbeddedDocument("System.xml");
    ASSERT_NE(document, nullptr);
    std::ostringstream url;
    url << "local:///GenTLSystem.xml;944;" << std::hex << document->size;
    // The URL carries the register address 944 and the document size in lowercase hex. The list
    // ends with two NULs: the URL's terminator and the list's.
    EXPECT_EQ(UrlList(*system), url.str() + std::string("\0\0", 2));

    // The document register is rounded up to 4 bytes; the bytes past the document are zero.
    const size_t registerLength = (document->size + 3) & ~size_t{3};
    std::vector<uint8_t> bytes(registerLength);
    size_t size = bytes.size();
    ASSERT_EQ(system->ReadPort(0x944, bytes.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(0, std::memcmp(bytes.data(), document->bytes, document->size));
    for (size_t i = document->size; i < registerLength; ++i)
        EXPECT_EQ(bytes[i], 0);
    size = registerLength + 1;
    // One byte past the register is refused with an exception that ReadPort lets through rather
    // than turning into an error code.
    EXPECT_THROW(system->ReadPort(0x944, bytes.data(), &size), std::out_of_range);

    // The registers are little-endian, and the port says so.
    EXPECT_EQ(PortInfoFlag(*system, PORT_INFO_LITTLE_ENDIAN), 1);
    EXPECT_EQ(PortInfoFlag(*system, PORT_INFO_BIG_ENDIAN), 0);
    EXPECT_EQ(PortInfoText(*system, PORT_INFO_PORTNAME), "TLPort");
    EXPECT_EQ(PortInfoText(*system, PORT_INFO_ID), "Veltra XELO GenTL System Module");
    EXPECT_EQ(PortInfoText(*system, PORT_INFO_MODULE), "TLSystem");
    system->Close();
}

TEST_F(SystemModuleTest, InformationRegisters)
{
    auto system = OpenSystem();
    EXPECT_EQ(ReadUInt32(*system, 0x940), 6u);
    EXPECT_EQ(ReadUInt32(*system, 0xDC), 1u);
    EXPECT_EQ(ReadUInt32(*system, 0xD8), 5u);
    EXPECT_EQ(ReadUInt32(*system, 0xEC), 1u);
    EXPECT_EQ(ReadUInt32(*system, 0xE8), 1u);
    // ReadText stops at the first NUL, so only the identity text is compared, not the padding of
    // each fixed-size register.
    EXPECT_EQ(ReadText(*system, 0x48, 64), "Veltra");
    EXPECT_EQ(ReadText(*system, 0x88, 64), "kwM3800-25xne");
    EXPECT_EQ(ReadText(*system, 0xC8, 16), "2.1.0");
    EXPECT_EQ(ReadText(*system, 0x600, 256), "Veltra XELO GenTL Producer");
    // The file name and path registers match what GetModulePath reports.
    EXPECT_EQ(ReadText(*system, 0x100, 256), GetModulePath(kModuleFileName));
    EXPECT_EQ(ReadText(*system, 0x200, 1024), GetModulePath(kModulePath));

    // TLID shows the same transport layer ID as TL_INFO_ID.
    char id[256] = {};
    size_t size = sizeof id;
    int32_t type = 0;
    ASSERT_EQ(system->GetInfo(TL_INFO_ID, &type, id, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadText(*system, CDefaultSystem::kTLIDRegister, 256), id);

    uint32_t value = 1;
    size = sizeof value;
    // The read-only register at 0x940 throws access_error, while 0x20, which holds no register,
    // throws invalid_argument. Both exceptions pass out of WritePort.
    EXPECT_THROW(system->WritePort(0x940, &value, &size), CRegisterMap::access_error);
    EXPECT_THROW(system->WritePort(0x20, &value, &size), std::invalid_argument);
    system->Close();
}

TEST_F(SystemModuleTest, InterfaceListHoldsTheOneInterface)
{
    auto system = OpenSystem();
    // Preset to 7 so the 0 below is known to be written: before the first update the list is
    // empty.
    uint32_t count = 7;
    ASSERT_EQ(system->GetNumInterfaces(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReadUInt32(*system, 0xC), 0u);

    uint8_t changed = 0;
    // The first update fills the list and reports a change; the second finds the same interface
    // and reports none.
    ASSERT_EQ(system->UpdateInterfaceList(&changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(system->UpdateInterfaceList(&changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(system->GetNumInterfaces(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ReadUInt32(*system, 0xC), 0u);

    char id[64];
    size_t size = sizeof id;
    ASSERT_EQ(system->GetInterfaceID(0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, kInterfaceID);
    // The returned size counts the terminating NUL.
    EXPECT_EQ(size, std::strlen(kInterfaceID) + 1);
    // A null size pointer is refused, and index 1 is past the one interface.
    EXPECT_EQ(system->GetInterfaceID(0, id, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(system->GetInterfaceID(1, id, &size), GC_ERR_INVALID_INDEX);

    char name[64];
    int32_t type = 0;
    size = sizeof name;
    ASSERT_EQ(system->GetInterfaceInfo(kInterfaceID, INTERFACE_INFO_DISPLAYNAME, &type, name, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(name, "MIPI CSI-2");
    // An ID that names no interface gives GC_ERR_INVALID_ID.
    EXPECT_EQ(system->GetInterfaceInfo("other", INTERFACE_INFO_ID, &type, name, &size), GC_ERR_INVALID_ID);
    system->Close();
}

TEST_F(SystemModuleTest, InterfaceSelectorShowsTheSelectedInterface)
{
    auto system = OpenSystem();
    WriteUInt32(*system, 0x44, 1);
    WriteUInt32(*system, 0x8, 0);
    EXPECT_EQ(ReadText(*system, 0x740, 256), kInterfaceID);
    EXPECT_EQ(ReadText(*system, 0x840, 256), "MIPI CSI-2");

    // Selector 5 names no interface, so both text registers show a fixed message. The selector
    // keeps the written 5 rather than being clamped.
    WriteUInt32(*system, 0x8, 5);
    EXPECT_EQ(ReadText(*system, 0x740, 256), "No Interface selected");
    EXPECT_EQ(ReadText(*system, 0x840, 256), "No Interface selected");
    EXPECT_EQ(ReadUInt32(*system, 0x8), 5u);

    // Updating a filled list changes nothing, the selection included.
    ASSERT_EQ(system->UpdateInterfaceList(nullptr, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadUInt32(*system, 0x8), 5u);
    system->Close();
}

TEST_F(SystemModuleTest, OpenAndCloseInterfaces)
{
    auto system = OpenSystem();
    void *handle = nullptr;
    // A null ID or a null handle pointer is a parameter error; an unknown ID is an ID error.
    EXPECT_EQ(system->OpenInterface(nullptr, &handle), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(system->OpenInterface(kInterfaceID, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(system->OpenInterface("unknown", &handle), GC_ERR_INVALID_ID);

    // Right after opening, the list is filled implicitly.
    ASSERT_EQ(system->OpenInterface(kInterfaceID, &handle), GC_ERR_SUCCESS);
    EXPECT_NE(handle, nullptr);
    void *again = nullptr;
    // An interface can be open only once at a time.
    EXPECT_EQ(system->OpenInterface(kInterfaceID, &again), GC_ERR_RESOURCE_IN_USE);

    // CloseInterface answers GC_ERR_INVALID_PARAMETER both for an unknown ID and for an interface
    // already closed.
    EXPECT_EQ(system->CloseInterface("unknown"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(system->CloseInterface(kInterfaceID), GC_ERR_SUCCESS);
    EXPECT_EQ(system->CloseInterface(kInterfaceID), GC_ERR_INVALID_PARAMETER);

    void *reopened = nullptr;
    ASSERT_EQ(system->OpenInterface(kInterfaceID, &reopened), GC_ERR_SUCCESS);
    // Reopening makes a new interface with a new handle.
    EXPECT_NE(reopened, handle);
    system->Close();
}

TEST_F(SystemModuleTest, ClosingTheSystemClosesItsInterfaces)
{
    std::shared_ptr<IInterface> opened;
    auto factory = fakes::MakeInterfaceFactory({fakes::MakeDeviceInfo("1")});
    // Wraps the fake factory to keep the interface it makes, so the test can still call it after
    // the system closes.
    auto system = MakeSystem([&](std::shared_ptr<IEnumerationInfo> info, void *parent) {
        opened = factory(std::move(info), parent);
        return opened;
    });
    ASSERT_EQ(system->Open(), GC_ERR_SUCCESS);
    void *systemHandle = system->GetHandle();
    void *handle = nullptr;
    ASSERT_EQ(system->OpenInterface(kInterfaceID, &handle), GC_ERR_SUCCESS);
    // The interface is made with the system's handle as its parent.
    EXPECT_EQ(opened->GetParent(), systemHandle);

    EXPECT_EQ(system->Close(), GC_ERR_SUCCESS);
    uint32_t count = 0;
    // The interface now answers not-initialised, so closing the system closed it, while the system
    // keeps its handle.
    EXPECT_EQ(opened->GetNumDevices(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->GetNumInterfaces(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->GetHandle(), systemHandle);
}

TEST_F(SystemModuleTest, InterfaceFactoryFailures)
{
    auto system = MakeSystem(nullptr);
    ASSERT_EQ(system->Open(), GC_ERR_SUCCESS);
    void *handle = nullptr;
    // With no factory, opening calls an empty std::function, which throws std::bad_function_call.
    // CreateInterface with 3 throws std::out_of_range. Both exceptions pass out to the caller.
    EXPECT_THROW(system->OpenInterface(kInterfaceID, &handle), std::bad_function_call);
    EXPECT_THROW(system->CreateInterface(3, &handle), std::out_of_range);
    system->Close();
}

TEST_F(SystemModuleTest, SecondOpenWithoutCloseFails)
{
    auto system = OpenSystem();
    // A second Open is an exception, not an error code, and the system can still be closed
    // afterwards.
    EXPECT_THROW(system->Open(), std::runtime_error);
    system->Close();
}

} // namespace
