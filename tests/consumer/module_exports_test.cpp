// The interface and device exports of the built library with the simulated
// board's two cameras: device list, information, opening, parents, and
// refusals.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/consumer/loaded_producer.h"

namespace consumer_test {
namespace {

class ModuleExports : public OpenSystemTest {
protected:
    std::string DeviceInfoText(IF_HANDLE hIface, const char *deviceID, DEVICE_INFO_CMD command)
    {
        return QueryText([&](char *text, size_t *size) {
            INFO_DATATYPE type = 0;
            return gentl_.IFGetDeviceInfo(hIface, deviceID, command, &type, text, size);
        });
    }

    std::string DevInfoText(DEV_HANDLE hDevice, DEVICE_INFO_CMD command)
    {
        return QueryText([&](char *text, size_t *size) {
            INFO_DATATYPE type = 0;
            return gentl_.DevGetInfo(hDevice, command, &type, text, size);
        });
    }

    int32_t AccessStatus(DEV_HANDLE hDevice)
    {
        int32_t status = -1;
        INFO_DATATYPE type = 0;
        size_t size = sizeof status;
        EXPECT_EQ(gentl_.DevGetInfo(hDevice, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_INT32);
        return status;
    }
};

TEST_F(ModuleExports, ListsTheCamerasAfterAnUpdate)
{
    IF_HANDLE hIface = OpenInterface();
    uint32_t count = 99;
    EXPECT_EQ(gentl_.IFGetNumDevices(hIface, &count), GC_ERR_NOT_AVAILABLE);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_NOT_AVAILABLE));

    bool8_t changed = 0;
    ASSERT_EQ(gentl_.IFUpdateDeviceList(hIface, &changed, 1000), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(gentl_.IFGetNumDevices(hIface, &count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(QueryText([&](char *text, size_t *size) { return gentl_.IFGetDeviceID(hIface, 1, text, size); }),
              kSecondDeviceID);
    size_t size = 64;
    char id[64];
    EXPECT_EQ(gentl_.IFGetDeviceID(hIface, 2, id, &size), GC_ERR_INVALID_INDEX);

    EXPECT_EQ(DeviceInfoText(hIface, kFirstDeviceID, DEVICE_INFO_ID), kFirstDeviceID);
    EXPECT_EQ(DeviceInfoText(hIface, kFirstDeviceID, DEVICE_INFO_VENDOR), "Veltra");
    EXPECT_EQ(DeviceInfoText(hIface, kFirstDeviceID, DEVICE_INFO_MODEL), "kwM3800-25xne");
    EXPECT_EQ(DeviceInfoText(hIface, kFirstDeviceID, DEVICE_INFO_SERIAL_NUMBER), "SIM0000001");
    EXPECT_EQ(DeviceInfoText(hIface, kFirstDeviceID, DEVICE_INFO_DISPLAYNAME), "kwM3800-25xne (SIM0000001)");
    INFO_DATATYPE type = 0;
    size = sizeof id;
    EXPECT_EQ(gentl_.IFGetDeviceInfo(hIface, "no such camera", DEVICE_INFO_ID, &type, id, &size), GC_ERR_INVALID_ID);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_INVALID_ID));
}

TEST_F(ModuleExports, OpensADeviceAndAnswersThroughItsInterface)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    DEV_HANDLE hDevice = OpenDevice(hIface, kSecondDeviceID);
    ASSERT_NE(hDevice, nullptr);

    EXPECT_EQ(DevInfoText(hDevice, DEVICE_INFO_ID), kSecondDeviceID);
    EXPECT_EQ(DevInfoText(hDevice, DEVICE_INFO_SERIAL_NUMBER), "SIM0000002");
    EXPECT_EQ(AccessStatus(hDevice), DEVICE_ACCESS_STATUS_READWRITE);

    IF_HANDLE parent = nullptr;
    EXPECT_EQ(gentl_.DevGetParentIF(hDevice, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, hIface);
    uint32_t streams = 0;
    EXPECT_EQ(gentl_.DevGetNumDataStreams(hDevice, &streams), GC_ERR_SUCCESS);
    EXPECT_EQ(streams, 1u);
    EXPECT_EQ(QueryText([&](char *text, size_t *size) { return gentl_.DevGetDataStreamID(hDevice, 0, text, size); }),
              "Stream0");
    PORT_HANDLE hRemote = nullptr;
    EXPECT_EQ(gentl_.DevGetPort(hDevice, &hRemote), GC_ERR_SUCCESS);
    EXPECT_EQ(reinterpret_cast<intptr_t>(hRemote) & 0xF, 1) << "a remote-device port handle";

    DEV_HANDLE again = nullptr;
    EXPECT_EQ(gentl_.IFOpenDevice(hIface, kSecondDeviceID, DEVICE_ACCESS_CONTROL, &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_RESOURCE_IN_USE));

    ASSERT_EQ(gentl_.DevClose(hDevice), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.DevClose(hDevice), GC_ERR_INVALID_HANDLE);
    uint32_t value = 0;
    EXPECT_EQ(ReadUInt32(hRemote, 0, value), GC_ERR_INVALID_HANDLE);
    INFO_DATATYPE type = 0;
    int32_t status = -1;
    size_t size = sizeof status;
    ASSERT_EQ(gentl_.IFGetDeviceInfo(hIface, kSecondDeviceID, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(status, DEVICE_ACCESS_STATUS_UNKNOWN) << "the camera's stored record again";
}

TEST_F(ModuleExports, PassesOnlyKnownOpenFlags)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    DEV_HANDLE hDevice = nullptr;
    for (DEVICE_ACCESS_FLAGS refused : {5, 999}) {
        EXPECT_EQ(gentl_.IFOpenDevice(hIface, kFirstDeviceID, refused, &hDevice), GC_ERR_INVALID_PARAMETER);
        EXPECT_EQ(LastError(), RecordOf(GC_ERR_INVALID_PARAMETER));
    }
    const struct {
        DEVICE_ACCESS_FLAGS flags;
        int32_t accessStatus;
    } passed[] = {{DEVICE_ACCESS_READONLY, DEVICE_ACCESS_STATUS_READONLY},
                  {DEVICE_ACCESS_EXCLUSIVE, DEVICE_ACCESS_STATUS_READWRITE}};
    for (const auto &item : passed) {
        ASSERT_EQ(gentl_.IFOpenDevice(hIface, kFirstDeviceID, item.flags, &hDevice), GC_ERR_SUCCESS) << item.flags;
        EXPECT_EQ(AccessStatus(hDevice), item.accessStatus) << item.flags;
        ASSERT_EQ(gentl_.DevClose(hDevice), GC_ERR_SUCCESS);
    }
    // A custom flag reaches the camera's device, which grants no access it
    // does not know.
    EXPECT_EQ(gentl_.IFOpenDevice(hIface, kFirstDeviceID, DEVICE_ACCESS_CUSTOM_ID, &hDevice), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_ACCESS_DENIED));
    ASSERT_EQ(gentl_.IFOpenDevice(hIface, kFirstDeviceID, DEVICE_ACCESS_CONTROL, &hDevice), GC_ERR_SUCCESS);
}

TEST_F(ModuleExports, RefuseHandlesOfTheWrongKindAndMissingPointers)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    DEV_HANDLE hDevice = OpenDevice(hIface, kFirstDeviceID);
    PORT_HANDLE hRemote = nullptr;
    ASSERT_EQ(gentl_.DevGetPort(hDevice, &hRemote), GC_ERR_SUCCESS);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    uint32_t count = 0;
    void *handle = nullptr;
    const struct {
        const char *name;
        GC_ERROR status;
        GC_ERROR expected;
    } cases[] = {
        {"IFClose of a device", gentl_.IFClose(hDevice), GC_ERR_INVALID_HANDLE},
        {"IFClose of the system", gentl_.IFClose(hTL_), GC_ERR_INVALID_HANDLE},
        {"IFGetNumDevices of a port", gentl_.IFGetNumDevices(hRemote, &count), GC_ERR_INVALID_HANDLE},
        {"IFGetInfo null type", gentl_.IFGetInfo(hIface, 0, nullptr, nullptr, &size), GC_ERR_INVALID_PARAMETER},
        {"IFGetDeviceInfo null ID", gentl_.IFGetDeviceInfo(hIface, nullptr, 0, &type, nullptr, &size),
         GC_ERR_INVALID_PARAMETER},
        {"IFOpenDevice null handle pointer", gentl_.IFOpenDevice(hIface, kSecondDeviceID, 3, nullptr),
         GC_ERR_INVALID_PARAMETER},
        {"IFOpenDevice unknown ID", gentl_.IFOpenDevice(hIface, "no such camera", 3, &handle), GC_ERR_INVALID_ID},
        {"IFGetParentTL null", gentl_.IFGetParentTL(hIface, nullptr), GC_ERR_INVALID_PARAMETER},
        {"IFGetDeviceID null size", gentl_.IFGetDeviceID(hIface, 0, nullptr, nullptr), GC_ERR_INVALID_PARAMETER},
        {"DevGetInfo of an interface", gentl_.DevGetInfo(hIface, 0, &type, nullptr, &size), GC_ERR_INVALID_HANDLE},
        {"DevGetInfo null size", gentl_.DevGetInfo(hDevice, 0, &type, nullptr, nullptr), GC_ERR_INVALID_PARAMETER},
        {"DevGetInfo unknown command", gentl_.DevGetInfo(hDevice, 4711, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED},
        {"DevGetPort null", gentl_.DevGetPort(hDevice, nullptr), GC_ERR_INVALID_PARAMETER},
        {"DevGetNumDataStreams null", gentl_.DevGetNumDataStreams(hDevice, nullptr), GC_ERR_INVALID_PARAMETER},
        {"DevGetDataStreamID past the list", gentl_.DevGetDataStreamID(hDevice, 1, nullptr, &size),
         GC_ERR_INVALID_INDEX},
        {"DevGetParentIF null", gentl_.DevGetParentIF(hDevice, nullptr), GC_ERR_INVALID_PARAMETER},
        {"DevClose of an event-kind handle", gentl_.DevClose(reinterpret_cast<DEV_HANDLE>(0x13)),
         GC_ERR_INVALID_HANDLE},
        {"DevClose null", gentl_.DevClose(nullptr), GC_ERR_INVALID_HANDLE},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(item.status, item.expected) << item.name;
    }
    // Each call records its own code; the last one's is what stays.
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_INVALID_HANDLE));
    EXPECT_EQ(gentl_.DevGetPort(hDevice, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_INVALID_PARAMETER));
}

TEST_F(ModuleExports, DeviceInformationFailsOnceItsInterfaceIsClosed)
{
    IF_HANDLE hIface = OpenInterfaceWithDevices();
    DEV_HANDLE hDevice = OpenDevice(hIface, kFirstDeviceID);
    ASSERT_EQ(gentl_.IFClose(hIface), GC_ERR_SUCCESS);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(gentl_.DevGetInfo(hDevice, DEVICE_INFO_ID, &type, nullptr, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_INVALID_HANDLE));
}

} // namespace
} // namespace consumer_test
