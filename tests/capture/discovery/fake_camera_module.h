#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera_mcu/abrm_device.h"
#include "capture/camera_module_interface.h"
#include "capture/feature_not_implemented.h"
#include "capture/stream_grabber_interface.h"
#include "tests/capture/neutral_camera_module.h"

namespace discovery_testing {

// What happened to the fake modules of one test, in order.
struct ModuleJournal {
    std::vector<std::string> events;
    int alive = 0;
};

// A camera module that only records its life and forwards a device reset to
// its listener, as the real module does.
class FakeCameraModule final : public testing_support::NeutralCameraModule {
public:
    FakeCameraModule(std::shared_ptr<ModuleJournal> journal, std::string name,
                     std::shared_ptr<IImageProcessing> processing = nullptr)
        : journal_(std::move(journal)), name_(std::move(name)), processing_(std::move(processing))
    {
        ++journal_->alive;
        journal_->events.push_back("made " + name_);
    }
    ~FakeCameraModule() override
    {
        --journal_->alive;
        journal_->events.push_back("deleted " + name_);
    }

    void RegisterCallback(IModuleEvent *listener) override
    {
        listener_ = listener;
        journal_->events.push_back("registered " + name_);
    }
    void UnregisterCallback() override
    {
        listener_ = nullptr;
        journal_->events.push_back("unregistered " + name_);
    }
    void DeviceReset() override
    {
        if (listener_ != nullptr)
            listener_->OnDeviceReset();
    }
    std::shared_ptr<IImageProcessing> GetImageProcessing() override
    {
        return processing_ ? processing_ : ICameraModule::GetImageProcessing();
    }

private:
    std::shared_ptr<ModuleJournal> journal_;
    std::string name_;
    std::shared_ptr<IImageProcessing> processing_;
    IModuleEvent *listener_ = nullptr;
};

// A grabber that is never driven: only made and deleted.
class InertGrabber final : public IStreamGrabber {
public:
    explicit InertGrabber(std::shared_ptr<ModuleJournal> journal) : journal_(std::move(journal))
    {
        if (journal_)
            journal_->events.push_back("made grabber");
    }
    ~InertGrabber() override
    {
        if (journal_)
            journal_->events.push_back("deleted grabber");
    }

    std::string GetDevicePath() override { return {}; }
    void SetWidth(uint32_t) override {}
    void SetHeight(uint32_t) override {}
    void SetOffsetX(uint32_t) override {}
    void SetOffsetY(uint32_t) override {}
    void SetPixelFormat(uint32_t) override {}
    void SetPayloadSize(uint64_t) override {}
    void SetScalingEnable(bool) override {}
    V4lXResult OpenDevice() override { return 0; }
    void CloseDevice() override {}
    V4lXResult SetBufferAvailableCallback(IBufferAvailable *) override { return 0; }
    V4lXResult AnnounceBuffer(void *, uint64_t, uint64_t *) override { return 0; }
    V4lXResult RevokeBuffer(uint64_t, void **) override { return 0; }
    V4lXResult QueueBuffer(uint64_t, uintptr_t) override { return 0; }
    V4lXResult RetrieveBuffer(V4lX::CompletedBuffer *, uint64_t *) override { return 0; }
    V4lXResult prepareCapturing() override { return 0; }
    V4lXResult startCapturing() override { return 0; }
    V4lXResult finishCapturing() override { return 0; }
    bool isCapturePrepared() override { return false; }
    uint64_t GetPayloadSize() override { return 0; }
    uint64_t GetBufferUnderrunCount() override { return 0; }

private:
    std::shared_ptr<ModuleJournal> journal_;
};

} // namespace discovery_testing
