// Closing the module tree in the orders consumers use: every handle of a
// closed module is refused afterwards, and whatever stays open keeps
// working.

#include <gtest/gtest.h>

#include "tests/consumer/loaded_producer.h"

namespace consumer_test {
namespace {

class CloseOrder : public OpenSystemTest {
protected:
    void SetUp() override
    {
        OpenSystemTest::SetUp();
        hIface_ = OpenInterfaceWithDevices();
        hFirst_ = OpenDevice(hIface_, kFirstDeviceID);
        hSecond_ = OpenDevice(hIface_, kSecondDeviceID);
        hStream_ = OpenStream(hFirst_);
        ASSERT_EQ(gentl_.DevGetPort(hFirst_, &hRemote_), GC_ERR_SUCCESS);
    }

    // Whether each handle still names an open module (its port answers).
    bool Answers(PORT_HANDLE hPort)
    {
        uint32_t count = 0;
        return gentl_.GCGetNumPortURLs(hPort, &count) == GC_ERR_SUCCESS;
    }

    IF_HANDLE hIface_ = nullptr;
    DEV_HANDLE hFirst_ = nullptr;
    DEV_HANDLE hSecond_ = nullptr;
    DS_HANDLE hStream_ = nullptr;
    PORT_HANDLE hRemote_ = nullptr;
};

TEST_F(CloseOrder, DeviceBeforeItsStream)
{
    ASSERT_EQ(gentl_.DevClose(hFirst_), GC_ERR_SUCCESS);
    EXPECT_FALSE(Answers(hStream_));
    EXPECT_FALSE(Answers(hRemote_));
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_INVALID_HANDLE));
    EXPECT_TRUE(Answers(hSecond_));
    EXPECT_TRUE(Answers(hIface_));

    DEV_HANDLE reopened = OpenDevice(hIface_, kFirstDeviceID);
    DS_HANDLE stream = OpenStream(reopened);
    EXPECT_EQ(gentl_.DSClose(stream), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DevClose(reopened), GC_ERR_SUCCESS);
}

TEST_F(CloseOrder, StreamThenDeviceThenInterfaceThenSystem)
{
    EXPECT_EQ(gentl_.DSClose(hStream_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DevClose(hFirst_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DevClose(hSecond_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.IFClose(hIface_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.TLClose(hTL_), GC_ERR_SUCCESS);
    for (PORT_HANDLE handle : {hStream_, hFirst_, hSecond_, hIface_, hTL_, hRemote_})
        EXPECT_FALSE(Answers(handle)) << handle;
}

TEST_F(CloseOrder, InterfaceClosesItsDevices)
{
    ASSERT_EQ(gentl_.IFClose(hIface_), GC_ERR_SUCCESS);
    for (PORT_HANDLE handle : {hStream_, hFirst_, hSecond_, hIface_, hRemote_})
        EXPECT_FALSE(Answers(handle)) << handle;
    EXPECT_EQ(gentl_.DevClose(hSecond_), GC_ERR_INVALID_HANDLE);
    EXPECT_TRUE(Answers(hTL_));
}

TEST_F(CloseOrder, SystemClosesEverythingAndOpensAgain)
{
    ASSERT_EQ(gentl_.TLClose(hTL_), GC_ERR_SUCCESS);
    for (PORT_HANDLE handle : {hStream_, hFirst_, hSecond_, hIface_, hRemote_})
        EXPECT_EQ(gentl_.GCGetNumPortURLs(handle, nullptr), GC_ERR_INVALID_PARAMETER);
    uint32_t count = 0;
    EXPECT_EQ(gentl_.GCGetNumPortURLs(hFirst_, &count), GC_ERR_INVALID_HANDLE);

    ASSERT_EQ(gentl_.TLOpen(&hTL_), GC_ERR_SUCCESS);
    for (PORT_HANDLE handle : {hStream_, hFirst_, hSecond_, hIface_, hRemote_})
        EXPECT_FALSE(Answers(handle)) << handle;
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    DEV_HANDLE hDevice = OpenDevice(hIface, kFirstDeviceID);
    EXPECT_TRUE(Answers(OpenStream(hDevice)));
}

TEST_F(CloseOrder, CloseLibraryWithEverythingOpen)
{
    ASSERT_EQ(gentl_.GCCloseLib(), GC_ERR_SUCCESS);
    uint32_t count = 0;
    EXPECT_EQ(gentl_.GCGetNumPortURLs(hFirst_, &count), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(gentl_.GCInitLib(), GC_ERR_SUCCESS);
    for (PORT_HANDLE handle : {hStream_, hFirst_, hSecond_, hIface_, hTL_, hRemote_})
        EXPECT_EQ(gentl_.GCGetNumPortURLs(handle, &count), GC_ERR_INVALID_HANDLE) << handle;
    ASSERT_EQ(gentl_.TLOpen(&hTL_), GC_ERR_SUCCESS);
    for (PORT_HANDLE handle : {hStream_, hFirst_, hSecond_, hIface_, hRemote_})
        EXPECT_FALSE(Answers(handle)) << handle;
}

} // namespace
} // namespace consumer_test
