#pragma once

#include <memory>

#include "fake_stream.h"
#include "gentl/framework/default_device.h"

// A device module with one data stream, "Stream0", made as a FakeStream.
class FakeDevice : public CDefaultDevice {
public:
    FakeDevice();

    void CreatePortInfo() override;
    int32_t CreateDataStream(uint32_t index, void **phDataStream) override;
    int32_t GetPort(void **) override { return GC_ERR_NOT_IMPLEMENTED; }

    // The stream made by the last open, while the device holds it.
    std::shared_ptr<FakeStream> Stream();
};
