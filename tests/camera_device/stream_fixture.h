#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/modules/stream.h"
#include "camera_device/port/camera_device_port.h"
#include "gentl/framework/device_info.h"
#include "gentl/framework/info_reply.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/producer_identity.h"
#include "gentl/framework/stream/i_event.h"
#include "gentl/handle_table.h"
#include "gentl/last_error.h"
#include "tests/camera_device/recording_camera.h"

namespace camera_device_testing {

// The record of the device's one data stream.
class StreamZeroInfo final : public IEnumerationInfo {
public:
    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override
    {
        if (iInfoCmd == STREAM_INFO_ID)
            return ReplyString("STREAM_INFO_ID", "Stream0", piType, pBuffer, piSize);
        if (iInfoCmd == STREAM_INFO_TLTYPE)
            return ReplyString("STREAM_INFO_TLTYPE", "Custom", piType, pBuffer, piSize);
        return ReplyNotImplemented(piType, piSize);
    }
    int32_t GetPrivateInfo(int32_t, int32_t *piType, void *, size_t *piSize) override
    {
        return ReplyNotImplemented(piType, piSize);
    }
    const char *GetID() override { return "Stream0"; }
    std::shared_ptr<IEnumerationInfo> Clone() const override { return std::make_shared<StreamZeroInfo>(); }
};

struct Delivery {
    int32_t status;
    void *handle;
    void *pPrivate;
};

struct LastError {
    int32_t code;
    std::string text;
};

inline LastError ReadLastError()
{
    LastError error{0, std::string(512, '\0')};
    size_t size = error.text.size();
    GetLastErrorInfo(&error.code, error.text.data(), &size);
    error.text.resize(std::strlen(error.text.c_str()));
    return error;
}

// A stream module of a camera device over `grabber`, entered in the handle
// table like the device enters it; Open registers the new-buffer event.
class StreamUnderTest {
public:
    // A GenTL wait that is long for a test and still ends a hung one.
    static constexpr uint64_t kLongWait = 10000;

    StreamUnderTest(IStreamGrabber *grabber, const std::shared_ptr<GenTLProducer::Camera> &camera,
                    bool withRemoteDevicePort = true)
    {
        SetProducerIdentity({"Veltra", "XELO", "2.1.0", "Veltra XELO GenTL Producer"});
        auto deviceInfo = std::make_shared<CDefaultDeviceInfo>("Veltra XELO (17)", "Veltra", "XELO", "Custom",
                                                               "XELO (17)", 0, 5, "XELO MIPI", "Veltra", "17", "", "");
        port_ = std::make_shared<CameraDevicePort>(camera, deviceInfo, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
        stream_ = std::make_shared<Stream>(std::make_shared<StreamZeroInfo>(), nullptr, grabber,
                                           withRemoteDevicePort ? port_ : nullptr);
    }
    ~StreamUnderTest()
    {
        if (open_)
            Close();
    }

    int32_t Open()
    {
        const int32_t status = stream_->Open();
        if (status != GC_ERR_SUCCESS)
            return status;
        open_ = true;
        stream_->SetHandle(EnterModuleHandle(stream_));
        void *eventHandle = nullptr;
        EXPECT_EQ(stream_->RegisterEvent(EVENT_NEW_BUFFER, &eventHandle), GC_ERR_SUCCESS);
        event_ = HandleTable::Instance().GetEvent(reinterpret_cast<int64_t>(eventHandle));
        EXPECT_TRUE(event_);
        return status;
    }
    int32_t Close()
    {
        open_ = false;
        return stream_->Close();
    }

    Stream &operator*() { return *stream_; }
    Stream *operator->() { return stream_.get(); }

    // Producer-allocated buffers whose private pointers count from 1.
    std::vector<void *> Announce(size_t count, uint64_t size)
    {
        std::vector<void *> handles;
        for (size_t index = 0; index < count; ++index) {
            void *handle = nullptr;
            EXPECT_EQ(stream_->AllocAndAnnounceBuffer(size, reinterpret_cast<void *>(++announced_), &handle),
                      GC_ERR_SUCCESS);
            handles.push_back(handle);
        }
        return handles;
    }

    // The next delivery of the new-buffer event.
    Delivery Wait(uint64_t timeout = kLongWait)
    {
        uint64_t record[2] = {0, 0};
        size_t size = sizeof record;
        const int32_t status = event_->GetData(record, &size, timeout);
        return {status, reinterpret_cast<void *>(record[0]), reinterpret_cast<void *>(record[1])};
    }

    template <typename Value>
    Value BufferInfo(void *handle, int32_t command)
    {
        Value value{};
        int32_t type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(stream_->GetBufferInfo(handle, command, &type, &value, &size), GC_ERR_SUCCESS)
            << "buffer info " << command;
        return value;
    }
    bool Flag(void *handle, int32_t command) { return BufferInfo<uint8_t>(handle, command) != 0; }
    uint32_t ErrorCode(void *handle) { return BufferInfo<uint32_t>(handle, BUFFER_INFO_VELTRA_XAPI_ERROR_CODE); }

    uint64_t Info(int32_t command)
    {
        uint64_t value = 0;
        int32_t type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(stream_->GetInfo(command, &type, &value, &size), GC_ERR_SUCCESS) << "stream info " << command;
        return size == sizeof(uint64_t) ? value : static_cast<uint32_t>(value);
    }

private:
    std::shared_ptr<CameraDevicePort> port_;
    std::shared_ptr<Stream> stream_;
    std::shared_ptr<IEvent> event_;
    bool open_ = false;
    uintptr_t announced_ = 0;
};

} // namespace camera_device_testing
