// Reads through the ports that GCReadPort reaches: the remote-device port of
// an open camera (a register of its feature map and a block of the camera's
// description) against the system module's port (a register of its map and a
// block of its document).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "camera_device/port/camera_device_port.h"
#include "gentl/framework/default_system.h"
#include "gentl/framework/device_info.h"
#include "gentl/framework/producer_identity.h"
#include "gentl/framework/system_info.h"
#include "gentl/framework/system_mcm.h"
#include "gentl/gentl_api.h"
#include "tests/camera_device/memory_abrm_device.h"
#include "tests/camera_device/recording_camera.h"
#include "tests/camera_mcu/memory_bridge.h"
#include "tools/camera_registers.h"

namespace {

constexpr uint64_t kWidthValueAddress = camera_register::kWidth;
constexpr uint64_t kCameraDescriptionAddress = camera_register::kDescription;
constexpr size_t kRegisterSize = 4;
constexpr size_t kBlockSize = 512;

void InstallIdentity()
{
    SetProducerIdentity({"Veltra", "kwM3800-25xne", "2.1.0", "Veltra XELO GenTL Producer"});
}

// An open remote-device port over a recording camera whose bootstrap
// registers lie in memory.
class RemoteDevicePort {
public:
    RemoteDevicePort()
    {
        InstallIdentity();
        camera_.Module().makeAbrmDevice = [bridge = bridge_] {
            return camera_device_testing::MakeMemoryAbrmDevice(bridge);
        };
        auto deviceInfo =
            std::make_shared<CDefaultDeviceInfo>("Veltra XELO (17)", "Veltra", "XELO", "Custom", "XELO (17)", 0, 5,
                                                 "XELO MIPI", "Veltra", "17", "Unknown", "");
        port_ =
            std::make_unique<CameraDevicePort>(camera_.SharedCamera(), deviceInfo, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
        if (port_->Open() != GC_ERR_SUCCESS)
            throw std::runtime_error("The remote-device port did not open");
        camera_.Recorder().Take();
    }
    ~RemoteDevicePort() { port_->Close(); }
    RemoteDevicePort(const RemoteDevicePort &) = delete;
    RemoteDevicePort &operator=(const RemoteDevicePort &) = delete;

    IPort &Port() { return *port_; }
    // The camera calls since the last time they were taken.
    size_t TakeCameraCalls() { return camera_.Recorder().Take().size(); }

private:
    std::shared_ptr<mcm::test::MemoryBridge> bridge_ = std::make_shared<mcm::test::MemoryBridge>();
    camera_device_testing::RecordingCamera camera_;
    std::unique_ptr<CameraDevicePort> port_;
};

// An open system module without interfaces, and the address of its document.
class SystemPort {
public:
    SystemPort() : system_(std::make_shared<SystemMCM>(CreateSystemInfo(), InterfaceFactory{}))
    {
        InstallIdentity();
        if (system_->Open() != GC_ERR_SUCCESS)
            throw std::runtime_error("The system module did not open");
        int32_t type = 0;
        size_t size = sizeof documentAddress_;
        if (system_->GetPortURLInfo(0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &documentAddress_, &size) !=
            GC_ERR_SUCCESS)
            throw std::runtime_error("The system module has no document");
    }
    ~SystemPort() { system_->Close(); }
    SystemPort(const SystemPort &) = delete;
    SystemPort &operator=(const SystemPort &) = delete;

    IPort &Port() { return *system_; }
    uint64_t DocumentAddress() const { return documentAddress_; }

private:
    std::shared_ptr<SystemMCM> system_;
    uint64_t documentAddress_ = 0;
};

void ReadRepeatedly(benchmark::State &state, IPort &port, uint64_t address, size_t size)
{
    std::vector<uint8_t> buffer(size);
    for (auto _ : state) {
        size_t length = size;
        if (port.ReadPort(address, buffer.data(), &length) != GC_ERR_SUCCESS) {
            state.SkipWithError("A read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Reads of the remote port also count the camera calls each read made.
void ReadRemoteRepeatedly(benchmark::State &state, uint64_t address, size_t size)
{
    RemoteDevicePort remote;
    ReadRepeatedly(state, remote.Port(), address, size);
    if (state.iterations() > 0)
        state.counters["camera_calls_per_read"] =
            static_cast<double>(remote.TakeCameraCalls()) / static_cast<double>(state.iterations());
}

void BM_RemotePortRegister(benchmark::State &state)
{
    ReadRemoteRepeatedly(state, kWidthValueAddress, kRegisterSize);
}

void BM_RemotePortDescription(benchmark::State &state)
{
    ReadRemoteRepeatedly(state, kCameraDescriptionAddress, kBlockSize);
}

void BM_SystemPortRegister(benchmark::State &state)
{
    SystemPort system;
    ReadRepeatedly(state, system.Port(), CDefaultSystem::kGenTLVersionMajorRegister, kRegisterSize);
}

void BM_SystemPortDocument(benchmark::State &state)
{
    SystemPort system;
    ReadRepeatedly(state, system.Port(), system.DocumentAddress(), kBlockSize);
}

BENCHMARK(BM_RemotePortRegister);
BENCHMARK(BM_RemotePortDescription);
BENCHMARK(BM_SystemPortRegister);
BENCHMARK(BM_SystemPortDocument);

} // namespace

BENCHMARK_MAIN();
