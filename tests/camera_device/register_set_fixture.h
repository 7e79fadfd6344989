#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/register_set/camera_register_set.h"
#include "camera_device/register_set/register_table.h"
#include "camera_device/registers/register_map.h"
#include "camera_device/runtime/runtime_mcm.h"
#include "camera_mcu/abrm_device.h"
#include "camera_mcu/bus_device_implementation.h"
#include "tests/camera_device/fake_pipeline_agent.h"
#include "tests/camera_device/memory_abrm_device.h"
#include "tests/camera_device/recording_camera.h"
#include "tests/camera_mcu/memory_bridge.h"

namespace camera_device_testing {

// The port's side of installing the feature map.
class RecordingRegisterHandler final : public ICtrlRegisterHandler {
public:
    void SetRegisterHandler(IRegister *handler) override { installed = handler; }
    IRegister *installed = nullptr;
};

// The address of a register's value: its block start plus the header of its
// kind, as the camera's GenApi description addresses it.
inline uint32_t ValueAddress(Feature feature)
{
    const RegisterSpec &spec = SpecOf(feature);
    if ((spec.shape & RegisterShape::ValueOnly) != 0)
        return spec.address;
    switch (spec.kind) {
    case RegisterKind::NumericRWUnsigned:
    case RegisterKind::NumericRWSigned:
        return spec.address + 12;
    case RegisterKind::EnumRW:
        return spec.address + 128;
    case RegisterKind::BoolRW:
        return spec.address + 8;
    default:
        return spec.address;
    }
}

// A camera register set over a recording camera, a fake pipeline agent and
// a bootstrap block in memory, opened as the remote-device port opens it.
// Register accesses go through the feature map; every camera call lands in
// one ordered log.
class RegisterSetTest : public ::testing::Test {
protected:
    using Calls = std::vector<std::string>;

    RegisterSetTest()
    {
        camera_.Module().makeAbrmDevice = [this] { return MakeMemoryAbrmDevice(bridge_); };
    }

    // Builds the set and runs its start-up; the calls of opening are taken.
    void Open()
    {
        auto agent = std::make_unique<FakePipelineAgent>(agentSettings_);
        agent_ = agent.get();
        facade_ = std::make_unique<RuntimeMCM>(&camera_.Camera(), &handler_, std::move(agent));
        set_.reset(CreateCameraInitializer(facade_.get()));
        camera_.Recorder().Take();
        set_->Initializer().Initialize();
        startupCalls_ = camera_.Recorder().Take();
        bridge_->clear();
    }

    IRegister &Map() { return set_->FeatureMap(); }
    Calls Take() { return camera_.Recorder().Take(); }
    template <typename Exception>
    void FailOn(const std::string &operation, Exception exception, int callsBeforeFailing = 0)
    {
        camera_.Recorder().FailOn(operation, std::move(exception), callsBeforeFailing);
    }

    uint16_t Write32(uint32_t address, uint32_t value) { return Map().write(address, &value, sizeof value); }
    uint32_t Read32(uint32_t address)
    {
        uint32_t value = 0;
        const uint16_t status = Map().read(address, &value, sizeof value);
        EXPECT_EQ(status, 0) << "read at 0x" << std::hex << address;
        return value;
    }
    uint16_t Write(Feature feature, uint32_t value) { return Write32(ValueAddress(feature), value); }
    uint32_t Read(Feature feature) { return Read32(ValueAddress(feature)); }
    int32_t ReadSigned(Feature feature) { return static_cast<int32_t>(Read(feature)); }
    // Minimum, maximum and increment from the register's header.
    std::vector<int32_t> Limits(Feature feature)
    {
        const uint32_t start = SpecOf(feature).address;
        return {static_cast<int32_t>(Read32(start)), static_cast<int32_t>(Read32(start + 4)),
                static_cast<int32_t>(Read32(start + 8))};
    }
    // The valid entries from an enumeration's header, bit i for entry i.
    uint32_t ValidEntries(Feature feature)
    {
        uint32_t mask = 0;
        for (uint32_t i = 0; i < 32; ++i)
            if (Read32(SpecOf(feature).address + 4 * i) != 0)
                mask |= 1u << i;
        return mask;
    }

    std::shared_ptr<mcm::test::MemoryBridge> bridge_ = std::make_shared<mcm::test::MemoryBridge>();
    RecordingCamera camera_;
    // What the pipeline agent answers; set before Open.
    FakePipelineAgent agentSettings_;
    FakePipelineAgent *agent_ = nullptr;
    RecordingRegisterHandler handler_;
    std::unique_ptr<RuntimeMCM> facade_;
    struct Deleter {
        void operator()(CameraRegisterSet *set) const { DeleteCameraInitializer(set); }
    };
    std::unique_ptr<CameraRegisterSet, Deleter> set_;
    Calls startupCalls_;
};

} // namespace camera_device_testing
