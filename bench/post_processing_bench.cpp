// The camera module's post-processing of one frame, the YUV 4:2:0 conversion
// into NV12 and the copy step of the 4:2:2 formats, each against memcpy of
// the same bytes in the same run. Before any timing, each step's output at
// each frame size is checked byte for byte against a plain reference.

#include <linux/videodev2.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/memcpy_comparison.h"
#include "camera_module/ap1302_image_processing.h"
#include "camera_module/yuv420_image_processing.h"
#include "capture/pfnc.h"

namespace {

struct FrameSize {
    uint32_t width;
    uint32_t height;
};

constexpr FrameSize kFrameSizes[] = {{1920, 1080}, {4208, 3120}};

// A format pair of the post-processing and the bytes of its frame per two
// pixels.
struct FormatPair {
    const char *name;
    uint32_t destinationPfnc;
    uint32_t sourceFourcc;
    uint32_t bytesPerTwoPixels;
};

constexpr FormatPair kNv12{"convert", Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12, 3};
constexpr FormatPair kUyvy{"copy", Pfnc::YUV422_8_UYVY, V4L2_PIX_FMT_UYVY, 4};

uint64_t FrameBytes(const FormatPair &pair, FrameSize size)
{
    return uint64_t{size.width} * size.height / 2 * pair.bytesPerTwoPixels;
}

// `count` bytes of a fixed pseudo-random sequence.
std::vector<uint8_t> RandomBytes(uint64_t count)
{
    std::mt19937 generator(19);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

// The post-processing as the camera module builds it where the capture
// pipeline asks for the conversion, configured for one format pair and
// frame size, with a captured frame (random unless given) and a consumer
// buffer of the payload size.
class ProcessedFrame {
public:
    ProcessedFrame(const FormatPair &pair, FrameSize size)
        : ProcessedFrame(pair, size, RandomBytes(FrameBytes(pair, size)))
    {
    }
    ProcessedFrame(const FormatPair &pair, FrameSize size, std::vector<uint8_t> source)
        : bytes_(FrameBytes(pair, size)), source_(std::move(source)), destination_(bytes_, 0),
          processing_(std::make_unique<CopyProcessing>(), std::make_unique<Yuv420ImageProcessing>())
    {
        processing_.Configure({size.width, size.height, pair.sourceFourcc, bytes_},
                              {size.width, size.height, pair.destinationPfnc, bytes_});
    }

    void Process() { processing_.Process(source_.data(), destination_.data(), bytes_); }
    uint64_t Bytes() const { return bytes_; }
    const std::vector<uint8_t> &Source() const { return source_; }
    const std::vector<uint8_t> &Destination() const { return destination_; }

private:
    uint64_t bytes_;
    std::vector<uint8_t> source_;
    std::vector<uint8_t> destination_;
    AP1302ImageProcessing processing_;
};

void TimeFormatPair(benchmark::State &state, const FormatPair &pair)
{
    ProcessedFrame frame(pair, {static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1))});
    bench_support::TimeAgainstMemcpy(state, pair.name, frame.Source().data(), frame.Bytes(), [&] { frame.Process(); });
}

void BM_ConvertYuv420ToNv12(benchmark::State &state)
{
    TimeFormatPair(state, kNv12);
}

void BM_CopyUyvy(benchmark::State &state)
{
    TimeFormatPair(state, kUyvy);
}

void AddFrameSizes(benchmark::internal::Benchmark *benchmark)
{
    for (const FrameSize &size : kFrameSizes)
        benchmark->Args({size.width, size.height});
    benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ConvertYuv420ToNv12)->Apply(AddFrameSizes);
BENCHMARK(BM_CopyUyvy)->Apply(AddFrameSizes);

// The line-interleaved 4:2:0 frame that carries the pixels of `nv12`: each
// even line a line of luma, each odd line the next line of luma with the
// chroma of both as (Cb, Y, Cr, Y) groups.
std::vector<uint8_t> LineInterleaved(const std::vector<uint8_t> &nv12, FrameSize size)
{
    const std::size_t width = size.width;
    std::vector<uint8_t> frame(nv12.size());
    for (std::size_t y = 0; y < size.height; ++y) {
        const uint8_t *luma = nv12.data() + y * width;
        const uint8_t *chroma = nv12.data() + width * size.height + y / 2 * width;
        uint8_t *line = frame.data() + y / 2 * 3 * width + y % 2 * width;
        for (std::size_t x = 0; x < width; ++x) {
            if (y % 2 == 0) {
                line[x] = luma[x];
            } else {
                line[2 * x] = chroma[x];
                line[2 * x + 1] = luma[x];
            }
        }
    }
    return frame;
}

// True when `pair` at `size` turns `source` into `reference`; reports the
// first differing byte otherwise.
bool MatchesReference(const FormatPair &pair, FrameSize size, const std::vector<uint8_t> &source,
                      const std::vector<uint8_t> &reference)
{
    ProcessedFrame frame(pair, size, source);
    frame.Process();
    for (uint64_t i = 0; i < frame.Bytes(); ++i) {
        if (frame.Destination()[i] != reference[i]) {
            std::fprintf(stderr, "%s at %ux%u: byte %llu is 0x%02x, the reference has 0x%02x\n", pair.name, size.width,
                         size.height, static_cast<unsigned long long>(i), frame.Destination()[i], reference[i]);
            return false;
        }
    }
    return true;
}

// The conversion must give back the NV12 picture that its frame was built
// from, the copy its frame.
bool StepsMatchTheirReferences()
{
    bool matching = true;
    for (const FrameSize &size : kFrameSizes) {
        const std::vector<uint8_t> nv12 = RandomBytes(FrameBytes(kNv12, size));
        matching = MatchesReference(kNv12, size, LineInterleaved(nv12, size), nv12) && matching;
        const std::vector<uint8_t> uyvy = RandomBytes(FrameBytes(kUyvy, size));
        matching = MatchesReference(kUyvy, size, uyvy, uyvy) && matching;
    }
    return matching;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!StepsMatchTheirReferences())
        return 1;
    std::fprintf(stderr, "Every output matches its reference byte for byte.\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
