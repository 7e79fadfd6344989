#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "fake_device.h"
#include "gentl/framework/module_handles.h"
#include "gentl/gentl_api.h"
#include "gentl/library_state.h"

constexpr uint64_t kExportWait = 20000;
constexpr uint64_t kExportInfinite = ~0ull;

// The library initialised with an open system, a fake device in the handle
// table and its data stream opened through DevOpenDataStream.
class ExportsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
        gentl::SetOpenSystemHandle(reinterpret_cast<TL_HANDLE>(0x1));
        ASSERT_EQ(device_->Open(), GC_ERR_SUCCESS);
        hDevice_ = EnterModuleHandle(device_);
        device_->SetHandle(hDevice_);
        ASSERT_EQ(DevOpenDataStream(hDevice_, "Stream0", &hStream_), GC_ERR_SUCCESS);
    }

    void TearDown() override
    {
        gentl::SetOpenSystemHandle(nullptr);
        GCCloseLib();
    }

    // What an interface does on DevClose.
    void CloseDevice() { device_->Close(); }

    uint64_t StreamInfo(STREAM_INFO_CMD command)
    {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        const GC_ERROR status = DSGetInfo(hStream_, command, &type, &value, &size);
        return status == GC_ERR_SUCCESS ? value : ~0ull;
    }

    std::shared_ptr<FakeDevice> device_ = std::make_shared<FakeDevice>();
    DEV_HANDLE hDevice_ = nullptr;
    DS_HANDLE hStream_ = nullptr;
};
