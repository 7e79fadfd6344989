#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/interface_factory.h"
#include "camera_device/modules/device.h"
#include "camera_device/modules/nodemap_delivered_event.h"
#include "camera_device/modules/static_stream_info.h"
#include "gentl/framework/device_info.h"
#include "gentl/framework/info_reply.h"
#include "gentl/framework/module_handles.h"
#include "gentl/gentl_api.h"
#include "gentl/handle_table.h"
#include "gentl/last_error.h"
#include "tests/camera_device/memory_abrm_device.h"
#include "tests/camera_device/recording_camera.h"
#include "tests/camera_device/register_set_fixture.h"
#include "tests/capture/board_fixture.h"
#include "tests/gentl/framework/port_access.h"
#include "tests/gentl/framework/product_identity.h"

namespace {

using camera_device_testing::RecordingCamera;
using camera_device_testing::RecordingCameraModule;
using camera_device_testing::ValueAddress;
using testing_support::CoreLogCapture;
using vellog_0_1_2::vellog::LoggerLevel;

constexpr uint64_t kInfinite = ~0ull;
constexpr uint64_t kDescriptionAddress = 0xC0000000;
constexpr size_t kRecordSize = 12;
// Long enough to show a hang, never a measured duration.
constexpr auto kPatience = std::chrono::seconds(5);

int64_t HandleValue(void *handle)
{
    return reinterpret_cast<int64_t>(handle);
}

struct LastErrorRecord {
    int32_t code = 0;
    std::string text;
};

LastErrorRecord ThreadLastError()
{
    LastErrorRecord record;
    char text[256] = {};
    size_t size = sizeof text;
    EXPECT_EQ(GetLastErrorInfo(&record.code, text, &size), GC_ERR_SUCCESS);
    record.text = text;
    return record;
}

// The EVENT_DATA_* answer of a record, with its data type.
struct DataInfo {
    int32_t status = 0;
    int32_t type = 0;
    std::vector<uint8_t> bytes;
};

DataInfo EventDataInfo(IEvent &event, const std::vector<uint8_t> &record, int32_t command)
{
    DataInfo info;
    size_t size = 0;
    info.status = event.GetDataInfo(record.data(), record.size(), command, &info.type, nullptr, &size);
    if (info.status != GC_ERR_SUCCESS)
        return info;
    info.bytes.resize(size);
    info.status = event.GetDataInfo(record.data(), record.size(), command, &info.type, info.bytes.data(), &size);
    return info;
}

template <typename Value>
Value As(const std::vector<uint8_t> &bytes)
{
    Value value{};
    EXPECT_EQ(bytes.size(), sizeof value);
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

uint64_t EventCount(IEvent &event, int32_t command)
{
    uint64_t value = 0;
    size_t size = sizeof value;
    int32_t type = 0;
    EXPECT_EQ(event.GetInfo(command, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_UINT64);
    return value;
}

// One record of the event, or the failure status.
struct Delivery {
    int32_t status = 0;
    std::vector<uint8_t> record;
};

Delivery Wait(IEvent &event, uint64_t timeout, size_t bufferSize = kRecordSize)
{
    Delivery delivery;
    delivery.record.resize(bufferSize);
    size_t size = bufferSize;
    delivery.status = event.GetData(delivery.record.data(), &size, timeout);
    delivery.record.resize(delivery.status == GC_ERR_SUCCESS ? size : 0);
    return delivery;
}

// A device module over a recording camera whose bootstrap registers lie in
// memory; the camera's reset is reached through the remote-device port as a
// consumer reaches it.
class DeviceModuleTest : public ::testing::Test {
protected:
    DeviceModuleTest()
    {
        InstallProductIdentity();
        camera_.prepareModule = [this](RecordingCameraModule &module) {
            module.makeAbrmDevice = [this] { return camera_device_testing::MakeMemoryAbrmDevice(bridge_); };
        };
    }

    void MakeDevice(int32_t openFlags = DEVICE_ACCESS_CONTROL, Device::StreamFactory streamFactory = nullptr)
    {
        auto deviceInfo =
            std::make_shared<CDefaultDeviceInfo>("Veltra XELO (17)", "Veltra", "XELO", "Custom", "XELO (17)", 0, 5,
                                                 "XELO MIPI", "Veltra", "17", "Unknown", "");
        device_ =
            std::make_shared<Device>(camera_.SharedCamera(), deviceInfo, nullptr, openFlags, std::move(streamFactory));
    }
    // Opens the device and enters it in the handle table, as the interface
    // does.
    void OpenDevice(Device::StreamFactory streamFactory = nullptr)
    {
        MakeDevice(DEVICE_ACCESS_CONTROL, std::move(streamFactory));
        ASSERT_EQ(device_->Open(), GC_ERR_SUCCESS);
        device_->SetHandle(EnterModuleHandle(device_));
    }
    // Closing also takes the device out of the handle table.
    void CloseDevice()
    {
        if (device_)
            device_->Close();
        device_.reset();
    }
    ~DeviceModuleTest() override { CloseDevice(); }

    std::shared_ptr<IPort> RemoteDevicePort()
    {
        void *handle = nullptr;
        EXPECT_EQ(device_->GetPort(&handle), GC_ERR_SUCCESS);
        return HandleTable::Instance().GetPort(HandleValue(handle));
    }
    // DeviceReset written through the remote-device port.
    void ResetCamera() { port_access::WriteUInt32(*RemoteDevicePort(), ValueAddress(Feature::DeviceReset), 1); }
    void SetNotification(uint32_t notification)
    {
        port_access::WriteUInt32(*device_, CDefaultDevice::kEventNotificationRegister, notification);
    }
    uint32_t Notification() { return port_access::ReadUInt32(*device_, CDefaultDevice::kEventNotificationRegister); }

    std::shared_ptr<IEvent> RegisterDeviceEvent()
    {
        void *handle = nullptr;
        EXPECT_EQ(device_->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_SUCCESS);
        eventHandle_ = handle;
        return HandleTable::Instance().GetEvent(HandleValue(handle));
    }

    RecordingCamera camera_;
    std::shared_ptr<mcm::test::MemoryBridge> bridge_ = std::make_shared<mcm::test::MemoryBridge>();
    std::shared_ptr<Device> device_;
    void *eventHandle_ = nullptr;
};

TEST_F(DeviceModuleTest, OpeningWithoutAccessIsRefusedBeforeTheCameraIsTouched)
{
    for (const int32_t openFlags : {int32_t(DEVICE_ACCESS_NONE), int32_t(DEVICE_ACCESS_EXCLUSIVE) + 1}) {
        SCOPED_TRACE(openFlags);
        MakeDevice(openFlags);
        camera_.Recorder().Take();
        EXPECT_EQ(device_->Open(), GC_ERR_ACCESS_DENIED);
        EXPECT_EQ(camera_.Recorder().Take(), std::vector<std::string>{});
        device_.reset();
    }
}

TEST_F(DeviceModuleTest, ACameraThatFailsToOpenIsReportedThroughTheLastError)
{
    CoreLogCapture log;
    const auto preparedModule = camera_.prepareModule;
    camera_.prepareModule = [](RecordingCameraModule &) { throw std::runtime_error("no camera module"); };
    MakeDevice();
    EXPECT_EQ(device_->Open(), GC_ERR_CUSTOM_SEE_LAST_ERROR);
    const LastErrorRecord error = ThreadLastError();
    EXPECT_EQ(error.code, GC_ERR_ERROR);
    EXPECT_EQ(error.text, "Failed to open the camera");
    EXPECT_TRUE(log.contains(LoggerLevel::Error,
                             std::string(RecordingCamera::CameraDevicePath) + ": Failed to open the camera"));
    device_.reset();

    // The camera opens for a later device.
    camera_.prepareModule = preparedModule;
    OpenDevice();
    EXPECT_NE(camera_.Camera().GetCameraModule(), nullptr);
}

TEST_F(DeviceModuleTest, AnOpenDeviceServesTheRemoteDevicePortAndPublishesStream0)
{
    OpenDevice();
    void *portHandle = nullptr;
    ASSERT_EQ(device_->GetPort(&portHandle), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleKindOf(HandleValue(portHandle)), kPortHandle);
    std::shared_ptr<IPort> port = HandleTable::Instance().GetPort(HandleValue(portHandle));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port_access::ReadText(*port, kDescriptionAddress, 5), "<?xml");

    uint32_t streams = 0;
    EXPECT_EQ(device_->GetNumDataStreams(&streams), GC_ERR_SUCCESS);
    EXPECT_EQ(streams, 1u);
    char id[32] = {};
    size_t size = sizeof id;
    EXPECT_EQ(device_->GetDataStreamID(0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Stream0");
    EXPECT_EQ(port_access::ReadUInt32(*device_, CDefaultDevice::kStreamSelectorRegister), 0u);
    EXPECT_EQ(port_access::ReadUInt32(*device_, CDefaultDevice::kStreamSelectorMaxRegister), 0u);
    EXPECT_EQ(port_access::ReadText(*device_, CDefaultDevice::kStreamIDRegister, 64), "Stream0");
    void *stream = nullptr;
    EXPECT_EQ(device_->OpenDataStream("Stream0", &stream), GC_ERR_NOT_IMPLEMENTED);

    EXPECT_EQ(device_->Close(), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleTable::Instance().GetPort(HandleValue(portHandle)), nullptr);
    EXPECT_EQ(camera_.Camera().GetCameraModule(), nullptr);
    EXPECT_EQ(device_->GetPort(&portHandle), GC_ERR_NOT_INITIALIZED);
}

TEST_F(DeviceModuleTest, Stream0OpensOverTheCameraGrabberAndClosesWithTheDevice)
{
    OpenDevice(CameraStreamFactory());
    camera_.Recorder().Take();
    void *stream = nullptr;
    ASSERT_EQ(device_->OpenDataStream("Stream0", &stream), GC_ERR_SUCCESS);
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(HandleTable::Instance().GetModule(HandleValue(stream)), nullptr);
    const auto opened = camera_.Recorder().Take();
    EXPECT_NE(std::find(opened.begin(), opened.end(), "grabber.OpenDevice()"), opened.end());

    EXPECT_EQ(device_->Close(), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleTable::Instance().GetModule(HandleValue(stream)), nullptr);
    const auto closed = camera_.Recorder().Take();
    EXPECT_NE(std::find(closed.begin(), closed.end(), "grabber.CloseDevice()"), closed.end());
}

TEST_F(DeviceModuleTest, TheDevicePortDescribesItself)
{
    OpenDevice();
    EXPECT_EQ(port_access::PortInfoText(*device_, PORT_INFO_ID), "Veltra XELO GenTL Device Port");
    EXPECT_EQ(port_access::PortInfoText(*device_, PORT_INFO_MODULE), "TLDevice");
    EXPECT_EQ(port_access::PortInfoText(*device_, PORT_INFO_PORTNAME), "DevicePort");
    EXPECT_EQ(port_access::PortInfoText(*device_, PORT_INFO_VENDOR), "Veltra");
    EXPECT_EQ(port_access::PortInfoText(*device_, PORT_INFO_MODEL), "XELO");
    EXPECT_EQ(port_access::PortInfoText(*device_, PORT_INFO_VERSION), "2.1.0");
    EXPECT_EQ(port_access::PortInfoText(*device_, PORT_INFO_TLTYPE), "Custom");
    EXPECT_NE(port_access::UrlList(*device_).find("GenTLDevice.xml"), std::string::npos);
}

TEST_F(DeviceModuleTest, OnlyOneModuleEventCanBeRegistered)
{
    void *handle = nullptr;
    MakeDevice();
    EXPECT_EQ(device_->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(device_->UnregisterEvent(EVENT_MODULE), GC_ERR_NOT_INITIALIZED);
    OpenDevice();

    EXPECT_EQ(device_->RegisterEvent(EVENT_REMOTE_DEVICE, &handle), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(device_->RegisterEvent(EVENT_NEW_BUFFER, &handle), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(device_->UnregisterEvent(EVENT_NEW_BUFFER), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(device_->UnregisterEvent(EVENT_MODULE), GC_ERR_INVALID_PARAMETER);

    ASSERT_EQ(device_->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleKindOf(HandleValue(handle)), kEventHandle);
    void *second = nullptr;
    EXPECT_EQ(device_->RegisterEvent(EVENT_MODULE, &second), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(device_->UnregisterEvent(EVENT_MODULE), GC_ERR_SUCCESS);
    EXPECT_EQ(HandleTable::Instance().GetEvent(HandleValue(handle)), nullptr);
    EXPECT_EQ(device_->RegisterEvent(EVENT_MODULE, &second), GC_ERR_SUCCESS);
}

TEST_F(DeviceModuleTest, ResetsQueueRecordsAsTheNotificationAsks)
{
    struct Case {
        uint32_t notification;
        uint64_t records;
        uint32_t notificationAfterwards;
    };
    for (const Case &c : {Case{CDefaultDevice::kNotificationOff, 0, CDefaultDevice::kNotificationOff},
                          Case{CDefaultDevice::kNotificationOn, 2, CDefaultDevice::kNotificationOn},
                          Case{CDefaultDevice::kNotificationOnce, 1, CDefaultDevice::kNotificationOff}}) {
        SCOPED_TRACE(c.notification);
        OpenDevice();
        std::shared_ptr<IEvent> event = RegisterDeviceEvent();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(Notification(), CDefaultDevice::kNotificationOff);
        SetNotification(c.notification);
        ResetCamera();
        ResetCamera();
        EXPECT_EQ(EventCount(*event, EVENT_NUM_IN_QUEUE), c.records);
        EXPECT_EQ(EventCount(*event, EVENT_NUM_FIRED), c.records);
        EXPECT_EQ(Notification(), c.notificationAfterwards);
        CloseDevice();
    }
}

TEST_F(DeviceModuleTest, AResetIsDeliveredAsTheDeviceLostRecord)
{
    OpenDevice();
    std::shared_ptr<IEvent> event = RegisterDeviceEvent();
    SetNotification(CDefaultDevice::kNotificationOn);
    ResetCamera();

    const Delivery delivery = Wait(*event, kInfinite);
    ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
    ASSERT_EQ(delivery.record.size(), kRecordSize);

    const DataInfo id = EventDataInfo(*event, delivery.record, EVENT_DATA_ID);
    EXPECT_EQ(id.type, INFO_DATATYPE_INT32);
    EXPECT_EQ(As<int32_t>(id.bytes), 0x1234);
    const DataInfo numericID = EventDataInfo(*event, delivery.record, EVENT_DATA_NUMID);
    EXPECT_EQ(numericID.type, INFO_DATATYPE_UINT64);
    EXPECT_EQ(As<uint64_t>(numericID.bytes), 0x1234u);
    const DataInfo value = EventDataInfo(*event, delivery.record, EVENT_DATA_VALUE);
    EXPECT_EQ(value.type, INFO_DATATYPE_BUFFER);
    EXPECT_EQ(As<uint32_t>(value.bytes), 1u);

    EXPECT_EQ(EventCount(*event, EVENT_NUM_IN_QUEUE), 0u);
    EXPECT_EQ(EventCount(*event, EVENT_NUM_FIRED), 1u);
    EXPECT_EQ(Wait(*event, 0).status, GC_ERR_TIMEOUT);
}

// The interface shows no sign of a waiter blocked in the wait: a waiter that
// comes only after the close finds the event gone (GC_ERR_NOT_INITIALIZED),
// which tells nothing, and the round is tried again with a longer head start.
TEST_F(DeviceModuleTest, ClosingTheDeviceWakesAWaiterAndDropsTheEvent)
{
    for (const auto headStart :
         {std::chrono::milliseconds(50), std::chrono::milliseconds(500), std::chrono::milliseconds(5000)}) {
        OpenDevice();
        std::shared_ptr<IEvent> event = RegisterDeviceEvent();
        auto waiter = std::async(std::launch::async, [event] { return Wait(*event, kInfinite).status; });
        EXPECT_EQ(waiter.wait_for(headStart), std::future_status::timeout);
        EXPECT_EQ(device_->Close(), GC_ERR_SUCCESS);
        const bool woken = waiter.wait_for(kPatience) == std::future_status::ready;
        if (!woken)
            event->Kill(); // lets the waiter go, so that the test fails instead of hanging
        EXPECT_TRUE(woken);
        const int32_t status = waiter.get();
        EXPECT_EQ(HandleTable::Instance().GetEvent(HandleValue(eventHandle_)), nullptr);
        CloseDevice();
        if (status != GC_ERR_NOT_INITIALIZED) {
            EXPECT_EQ(status, GC_ERR_ABORT);
            return;
        }
    }
    ADD_FAILURE() << "the waiter never started waiting before the close";
}

// Limits the process to one more descriptor while it lives: too few for a
// pipe.
class TooFewDescriptorsForAPipe {
public:
    TooFewDescriptorsForAPipe()
    {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
        const int lowestFree = ::dup(STDERR_FILENO);
        ::close(lowestFree);
        rlimit limit = saved_;
        // One descriptor stays free: a pipe needs two, and the sanitizers'
        // runtime opens one to inspect memory while it checks a call.
        limit.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ~TooFewDescriptorsForAPipe() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(DeviceModuleTest, WithoutAPipeTheEventIsNotRegistered)
{
    OpenDevice();
    void *handle = nullptr;
    // One registration first: the sanitizers' runtime opens files the first
    // time it checks the event's type, which must not need a descriptor
    // while they are scarce.
    ASSERT_EQ(device_->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_SUCCESS);
    ASSERT_EQ(device_->UnregisterEvent(EVENT_MODULE), GC_ERR_SUCCESS);
    handle = nullptr;
    const size_t handles = HandleTable::Instance().Count();
    {
        TooFewDescriptorsForAPipe exhausted;
        EXPECT_EQ(device_->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_RESOURCE_EXHAUSTED);
    }
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(HandleTable::Instance().Count(), handles);
    EXPECT_EQ(device_->UnregisterEvent(EVENT_MODULE), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(device_->RegisterEvent(EVENT_MODULE, &handle), GC_ERR_SUCCESS);
}

// The event object on its own: records fired with distinct IDs.
class NodemapDeliveredEventTest : public ::testing::Test {
protected:
    NodemapDeliveredEventTest() { EXPECT_EQ(event_->CreatePipe(), GC_ERR_SUCCESS); }

    void Fire(uint32_t id, uint32_t value) { event_->Fire(id, &value, sizeof value); }
    uint32_t IDOf(const std::vector<uint8_t> &record)
    {
        return As<uint32_t>(EventDataInfo(*event_, record, EVENT_DATA_ID).bytes);
    }

    std::shared_ptr<CNodemapDeliveredEvent> event_ = std::make_shared<CNodemapDeliveredEvent>(4);
};

TEST_F(NodemapDeliveredEventTest, RecordsAreReadInOrderAndTheLastOneQuietsTheEvent)
{
    EXPECT_EQ(event_->CreatePipe(), GC_ERR_RESOURCE_IN_USE);
    Fire(1, 10);
    Fire(2, 20);
    EXPECT_EQ(IDOf(Wait(*event_, 0).record), 1u);
    EXPECT_EQ(IDOf(Wait(*event_, 0).record), 2u);
    EXPECT_EQ(Wait(*event_, 0).status, GC_ERR_TIMEOUT);
}

TEST_F(NodemapDeliveredEventTest, AShortBufferKeepsTheRecord)
{
    Fire(7, 70);
    size_t size = 0;
    EXPECT_EQ(event_->GetData(nullptr, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(size, kRecordSize);
    EXPECT_EQ(Wait(*event_, 0, 8).status, GC_ERR_BUFFER_TOO_SMALL);
    const Delivery delivery = Wait(*event_, 0);
    ASSERT_EQ(delivery.status, GC_ERR_SUCCESS);
    EXPECT_EQ(IDOf(delivery.record), 7u);
}

TEST_F(NodemapDeliveredEventTest, DataBeyondTheMaximumDropsTheEvent)
{
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    event_->Fire(1, data, sizeof data);
    EXPECT_EQ(EventCount(*event_, EVENT_NUM_FIRED), 0u);
    EXPECT_EQ(Wait(*event_, 0).status, GC_ERR_TIMEOUT);

    // Shorter data is zero-filled.
    event_->Fire(2, data, 1);
    const Delivery delivery = Wait(*event_, 0);
    EXPECT_EQ(As<uint32_t>(EventDataInfo(*event_, delivery.record, EVENT_DATA_VALUE).bytes), 1u);
}

TEST_F(NodemapDeliveredEventTest, ForeignBuffersAreRefused)
{
    Fire(1, 10);
    std::vector<uint8_t> record = Wait(*event_, 0).record;
    EXPECT_EQ(EventDataInfo(*event_, std::vector<uint8_t>(record.begin(), record.begin() + 7), EVENT_DATA_ID).status,
              GC_ERR_INVALID_PARAMETER);
    record[0] ^= 0xFF;
    EXPECT_EQ(EventDataInfo(*event_, record, EVENT_DATA_ID).status, GC_ERR_INVALID_BUFFER);
}

TEST_F(NodemapDeliveredEventTest, TellsItsTypeAndSizes)
{
    int32_t type = 0;
    int32_t eventType = 0;
    size_t size = sizeof eventType;
    EXPECT_EQ(event_->GetInfo(EVENT_EVENT_TYPE, &type, &eventType, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(eventType, EVENT_MODULE);
    size_t sizes[2] = {};
    for (const int32_t command : {EVENT_SIZE_MAX, EVENT_INFO_DATA_SIZE_MAX}) {
        size = sizeof(size_t);
        EXPECT_EQ(event_->GetInfo(command, &type, &sizes[command - EVENT_SIZE_MAX], &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_SIZET);
    }
    EXPECT_EQ(sizes[0], kRecordSize);
    EXPECT_EQ(sizes[1], 4u);
    size = 4;
    EXPECT_EQ(event_->GetInfo(EVENT_NUM_FIRED, &type, &sizes[0], &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(event_->GetInfo(99, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
}

TEST_F(NodemapDeliveredEventTest, FlushDropsTheRecords)
{
    Fire(1, 10);
    Fire(2, 20);
    EXPECT_EQ(event_->Flush(), GC_ERR_SUCCESS);
    EXPECT_EQ(EventCount(*event_, EVENT_NUM_IN_QUEUE), 0u);
    EXPECT_EQ(Wait(*event_, 0).status, GC_ERR_TIMEOUT);
}

TEST(StaticStreamInfoTest, AnswersItsIDTypeAndTypeValue)
{
    CDefaultStaticStreamInfo info("Stream0", "Custom", 5);
    EXPECT_STREQ(info.GetID(), "Stream0");
    EXPECT_EQ(GetInfoString(&info, STREAM_INFO_ID, false), "Stream0");
    EXPECT_EQ(GetInfoString(&info, STREAM_INFO_TLTYPE, false), "Custom");
    EXPECT_EQ(GetTLTypeValue(info.Clone().get()), 5);
    int32_t type = -1;
    size_t size = 8;
    EXPECT_EQ(info.GetInfo(STREAM_INFO_NUM_DELIVERED, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
}

} // namespace
