// The copy of one UYVY frame into a consumer buffer, against memcpy of the
// same bytes in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "capture/image_processing.h"
#include "capture/pfnc.h"

namespace {

constexpr uint32_t kUyvyFourcc = 0x59565955;

using Clock = std::chrono::steady_clock;

double SecondsOf(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Each iteration times one frame copied by CopyProcessing and one by memcpy,
// alternating which goes first; the iteration time is the CopyProcessing
// copy. Counters: both throughputs and their ratio (1.0: as fast as memcpy).
void BM_CopyUyvyFrame(benchmark::State &state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const uint64_t size = uint64_t{width} * height * 2;
    std::vector<unsigned char> source(size, 0x5A);
    std::vector<unsigned char> destination(size, 0);
    std::vector<unsigned char> memcpyDestination(size, 0);

    CopyProcessing copy;
    copy.Configure({width, height, kUyvyFourcc, size}, {width, height, Pfnc::YUV422_8_UYVY, size});

    Clock::duration copyTime{};
    Clock::duration memcpyTime{};
    bool copyFirst = true;
    for (auto _ : state) {
        auto timeCopy = [&] {
            auto start = Clock::now();
            copy.Process(source.data(), destination.data(), size);
            benchmark::ClobberMemory();
            auto elapsed = Clock::now() - start;
            copyTime += elapsed;
            return elapsed;
        };
        auto timeMemcpy = [&] {
            auto start = Clock::now();
            std::memcpy(memcpyDestination.data(), source.data(), size);
            benchmark::ClobberMemory();
            memcpyTime += Clock::now() - start;
        };
        Clock::duration elapsed;
        if (copyFirst) {
            elapsed = timeCopy();
            timeMemcpy();
        } else {
            timeMemcpy();
            elapsed = timeCopy();
        }
        copyFirst = !copyFirst;
        state.SetIterationTime(SecondsOf(elapsed));
    }
    const double bytes = static_cast<double>(size) * static_cast<double>(state.iterations());
    state.counters["copy_GBps"] = bytes / SecondsOf(copyTime) / 1e9;
    state.counters["memcpy_GBps"] = bytes / SecondsOf(memcpyTime) / 1e9;
    state.counters["ratio_to_memcpy"] = SecondsOf(memcpyTime) / SecondsOf(copyTime);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_CopyUyvyFrame)->Args({1920, 1080})->Args({4208, 3120})->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
