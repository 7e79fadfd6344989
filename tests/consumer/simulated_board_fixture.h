#pragma once

// The simulated-board library's camera as the consumer tests open it.

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/consumer/loaded_producer.h"
#include "tools/camera_registers.h"

namespace consumer_test {

// The first camera of the default simulated board.
constexpr const char *kSimulatedDeviceID = "Veltra kwM3800-25xne (SIM0000001)";

constexpr uint64_t kDescriptionAddress = camera_register::kDescription;
constexpr uint64_t kWidthRegister = camera_register::kWidth;
constexpr uint64_t kHeightRegister = camera_register::kHeight;
constexpr uint64_t kPixelFormatRegister = camera_register::kPixelFormat;
constexpr uint64_t kAcquisitionStartRegister = camera_register::kAcquisitionStart;
constexpr uint64_t kAcquisitionStopRegister = camera_register::kAcquisitionStop;

// The geometry the stream tests set; the start-up pixel format on the board
// is YUV422_8, two bytes a pixel.
constexpr uint32_t kStreamWidth = 640;
constexpr uint32_t kStreamHeight = 480;
constexpr size_t kStreamPayloadSize = size_t{kStreamWidth} * kStreamHeight * 2;

// Long for a test, and still ends a hung one.
constexpr uint64_t kLongWait = 20000;
constexpr uint64_t kNoWait = 0;

// The simulated board's camera device opened with control access, with its
// remote-device port.
class SimulatedBoardTest : public OpenSystemTest {
protected:
    SimulatedBoardTest() : OpenSystemTest(SimulatedBoardProducer()) {}
    explicit SimulatedBoardTest(const consumer::ProducerFunctions &producer) : OpenSystemTest(producer) {}

    void SetUp() override
    {
        OpenSystemTest::SetUp();
        hIface_ = OpenInterfaceWithDevices();
        ASSERT_EQ(gentl_.IFOpenDevice(hIface_, kSimulatedDeviceID, DEVICE_ACCESS_CONTROL, &hDevice_), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl_.DevGetPort(hDevice_, &hRemote_), GC_ERR_SUCCESS);
    }

    // The stream's acquisition, then the camera's, as a consumer starts
    // them; the first failure is the result.
    GC_ERROR StartAcquisition(DS_HANDLE hStream)
    {
        const GC_ERROR status = gentl_.DSStartAcquisition(hStream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
        return status != GC_ERR_SUCCESS ? status : WriteUInt32(hRemote_, kAcquisitionStartRegister, 1);
    }

    // The camera's acquisition, then the stream's.
    GC_ERROR StopAcquisition(DS_HANDLE hStream)
    {
        const GC_ERROR status = WriteUInt32(hRemote_, kAcquisitionStopRegister, 1);
        return status != GC_ERR_SUCCESS ? status : gentl_.DSStopAcquisition(hStream, ACQ_STOP_FLAGS_DEFAULT);
    }

    // A register that must be readable; ~0 when it is not.
    uint32_t RegisterValue(PORT_HANDLE hPort, uint64_t address)
    {
        uint32_t value = ~0u;
        EXPECT_EQ(ReadUInt32(hPort, address, value), GC_ERR_SUCCESS) << std::hex << address;
        return value;
    }

    // A number of the remote port's description URL.
    uint64_t UrlNumber(URL_INFO_CMD command)
    {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(gentl_.GCGetPortURLInfo(hRemote_, 0, command, &type, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    IF_HANDLE hIface_ = nullptr;
    DEV_HANDLE hDevice_ = nullptr;
    PORT_HANDLE hRemote_ = nullptr;
};

} // namespace consumer_test
