// The copy of one UYVY frame into a consumer buffer, against memcpy of the
// same image bytes in the same run: frames whose lines follow each other, and
// frames whose lines the driver padded to its line alignment.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/memcpy_comparison.h"
#include "capture/image_processing.h"
#include "capture/pfnc.h"

namespace {

constexpr uint32_t kUyvyFourcc = 0x59565955;

// The iteration time is the CopyProcessing copy of one frame; memcpy copies
// the packed image's bytes.
void TimeCopyAgainstMemcpy(benchmark::State &state, uint32_t width, uint32_t height, uint32_t bytesPerLine)
{
    const uint64_t lineBytes = uint64_t{width} * 2;
    const uint64_t size = lineBytes * height;
    const uint64_t sourceSize = uint64_t{bytesPerLine} * height;
    std::vector<unsigned char> source(sourceSize, 0x5A);
    std::vector<unsigned char> destination(size, 0);

    CopyProcessing copy;
    copy.Configure({width, height, kUyvyFourcc, size, bytesPerLine},
                   {width, height, Pfnc::YUV422_8_UYVY, size, static_cast<uint32_t>(lineBytes)});
    bench_support::TimeAgainstMemcpy(state, "copy", source.data(), size,
                                     [&] { copy.Process(source.data(), destination.data(), sourceSize); });
}

// Arguments: width, height.
void BM_CopyUyvyFrame(benchmark::State &state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    TimeCopyAgainstMemcpy(state, width, static_cast<uint32_t>(state.range(1)), width * 2);
}

// Arguments: width, height, the driver's bytes per line.
void BM_CopyPaddedUyvyFrame(benchmark::State &state)
{
    TimeCopyAgainstMemcpy(state, static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                          static_cast<uint32_t>(state.range(2)));
}

BENCHMARK(BM_CopyUyvyFrame)->Args({1920, 1080})->Args({4208, 3120})->UseManualTime()->Unit(benchmark::kMicrosecond);
// Lines rounded up to 64 bytes, as a Tegra video input writes them.
BENCHMARK(BM_CopyPaddedUyvyFrame)
    ->Args({1912, 1080, 3840})
    ->Args({4208, 3120, 8448})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
