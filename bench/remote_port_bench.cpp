// Reads through the ports that GCReadPort reaches, as a consumer of the
// simulated-board library makes them: the remote-device port of an open
// camera (a register of its feature map and a block of the camera's
// description) against the system module's port (a register of its map and a
// block of its document).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "bench/simulated_library.h"
#include "gentl/framework/default_system.h"
#include "tools/camera_registers.h"

namespace {

using bench_support::InitialisedLibrary;
using bench_support::SimulatedBoard;

constexpr size_t kRegisterSize = 4;
constexpr size_t kBlockSize = 512;

// Where a read goes: the system module's or the camera's port.
enum class Port { System, RemoteDevice };

// The address of the system module's document.
uint64_t DocumentAddress(const consumer::OpenCamera &camera)
{
    uint64_t address = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof address;
    const GC_ERROR status =
        camera.gentl().GCGetPortURLInfo(camera.system(), 0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &address, &size);
    if (status != GC_ERR_SUCCESS)
        throw consumer::GenTLFailure(camera.gentl(), "GCGetPortURLInfo", status);
    return address;
}

void ReadRepeatedly(benchmark::State &state, const consumer::OpenCamera &camera, PORT_HANDLE port, uint64_t address,
                    size_t size)
{
    std::vector<uint8_t> buffer(size);
    for (auto _ : state) {
        size_t length = size;
        if (camera.gentl().GCReadPort(port, address, buffer.data(), &length) != GC_ERR_SUCCESS) {
            state.SkipWithError("A read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Reads `size` bytes at `address` of a port of the library's first camera;
// no address stands for the system module's document.
void ReadPort(benchmark::State &state, Port port, std::optional<uint64_t> address, size_t size)
{
    try {
        const consumer::ProducerFunctions &gentl = SimulatedBoard();
        InitialisedLibrary initialised(gentl);
        const consumer::OpenCamera camera(gentl);
        const PORT_HANDLE handle = port == Port::System ? camera.system() : camera.remotePort();
        ReadRepeatedly(state, camera, handle, address ? *address : DocumentAddress(camera), size);
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

void BM_RemotePortRegister(benchmark::State &state)
{
    ReadPort(state, Port::RemoteDevice, camera_register::kWidth, kRegisterSize);
}

void BM_RemotePortDescription(benchmark::State &state)
{
    ReadPort(state, Port::RemoteDevice, camera_register::kDescription, kBlockSize);
}

void BM_SystemPortRegister(benchmark::State &state)
{
    ReadPort(state, Port::System, CDefaultSystem::kGenTLVersionMajorRegister, kRegisterSize);
}

void BM_SystemPortDocument(benchmark::State &state)
{
    ReadPort(state, Port::System, std::nullopt, kBlockSize);
}

BENCHMARK(BM_RemotePortRegister);
BENCHMARK(BM_RemotePortDescription);
BENCHMARK(BM_SystemPortRegister);
BENCHMARK(BM_SystemPortDocument);

} // namespace

BENCHMARK_MAIN();
