// The copy of one UYVY frame into a consumer buffer, against memcpy of the
// same bytes in the same run.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/memcpy_comparison.h"
#include "capture/image_processing.h"
#include "capture/pfnc.h"

namespace {

constexpr uint32_t kUyvyFourcc = 0x59565955;

// The iteration time is the CopyProcessing copy of one frame.
void BM_CopyUyvyFrame(benchmark::State &state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const uint64_t size = uint64_t{width} * height * 2;
    std::vector<unsigned char> source(size, 0x5A);
    std::vector<unsigned char> destination(size, 0);

    CopyProcessing copy;
    copy.Configure({width, height, kUyvyFourcc, size}, {width, height, Pfnc::YUV422_8_UYVY, size});
    bench_support::TimeAgainstMemcpy(state, "copy", source.data(), size,
                                     [&] { copy.Process(source.data(), destination.data(), size); });
}

BENCHMARK(BM_CopyUyvyFrame)->Args({1920, 1080})->Args({4208, 3120})->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
