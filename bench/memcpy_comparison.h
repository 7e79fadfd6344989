#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bench_support {

// Runs `processFrame` (one frame of `bytes` bytes) and memcpy of the same
// bytes from `source` once each per iteration, alternating which goes first,
// and times both. The iteration time is the processing's. Counters: both
// throughputs as "<name>_GBps" and "memcpy_GBps", memcpy's time per frame as
// "memcpy_ns", and the processing's throughput as a fraction of memcpy's as
// "ratio_to_memcpy" (1.0: as fast as memcpy).
template <typename ProcessFrame>
void TimeAgainstMemcpy(benchmark::State &state, const std::string &name, const void *source, uint64_t bytes,
                       ProcessFrame processFrame)
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::duration duration) { return std::chrono::duration<double>(duration).count(); };

    std::vector<unsigned char> memcpyDestination(bytes, 0);
    Clock::duration processTime{};
    Clock::duration memcpyTime{};
    bool processFirst = true;
    for (auto _ : state) {
        auto timeProcessing = [&] {
            auto start = Clock::now();
            processFrame();
            benchmark::ClobberMemory();
            auto elapsed = Clock::now() - start;
            processTime += elapsed;
            return elapsed;
        };
        auto timeMemcpy = [&] {
            auto start = Clock::now();
            std::memcpy(memcpyDestination.data(), source, bytes);
            benchmark::ClobberMemory();
            memcpyTime += Clock::now() - start;
        };
        Clock::duration elapsed;
        if (processFirst) {
            elapsed = timeProcessing();
            timeMemcpy();
        } else {
            timeMemcpy();
            elapsed = timeProcessing();
        }
        processFirst = !processFirst;
        state.SetIterationTime(seconds(elapsed));
    }
    const auto frames = static_cast<double>(state.iterations());
    const double totalBytes = static_cast<double>(bytes) * frames;
    state.counters[name + "_GBps"] = totalBytes / seconds(processTime) / 1e9;
    state.counters["memcpy_GBps"] = totalBytes / seconds(memcpyTime) / 1e9;
    state.counters["memcpy_ns"] = seconds(memcpyTime) * 1e9 / frames;
    state.counters["ratio_to_memcpy"] = seconds(memcpyTime) / seconds(processTime);
    state.SetBytesProcessed(static_cast<int64_t>(totalBytes));
}

} // namespace bench_support
