#include "camera_module/yuv420_image_processing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

// Source bytes fetched ahead of the group being split: far enough for the
// memory to arrive in time, near enough to stay in the nearest cache.
constexpr std::uintptr_t kPrefetchDistance = 512;

// Pixels of an odd line split per block: 64 source bytes, one cache line.
constexpr std::size_t kBlockPixels = 32;

// Asks for the source bytes kPrefetchDistance ahead, for reading, into the
// nearest cache. The address is computed as an integer because it may lie
// past the frame; a prefetch never faults.
inline void PrefetchAhead(const uint8_t *position)
{
    __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(position) + kPrefetchDistance),
                       0, 3);
}

// Splits `pixels` groups of two bytes: the first byte of each to `chroma`,
// the second to `luma`.
inline void SplitBytes(const uint8_t *groups, uint8_t *chroma, uint8_t *luma, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        chroma[i] = groups[2 * i];
        luma[i] = groups[2 * i + 1];
    }
}

// SplitBytes of one block of kBlockPixels pixels: with NEON registers where
// the target has them, else the portable loop, which the compiler vectorises
// at -O3.
inline void SplitBlock(const uint8_t *groups, uint8_t *chroma, uint8_t *luma)
{
#if defined(__ARM_NEON)
    for (std::size_t half = 0; half < 2; ++half) {
        const uint8x16x2_t split = vld2q_u8(groups + 32 * half);
        vst1q_u8(chroma + 16 * half, split.val[0]);
        vst1q_u8(luma + 16 * half, split.val[1]);
    }
#else
    SplitBytes(groups, chroma, luma, kBlockPixels);
#endif
}

// Splits the odd line of a line pair, `width` pixels in (Cb, Y, Cr, Y)
// groups, into the pair's chroma line and the odd luma line.
void SplitOddLine(const uint8_t *groups, uint8_t *chroma, uint8_t *luma, std::size_t width)
{
    std::size_t x = 0;
    for (; x + kBlockPixels <= width; x += kBlockPixels) {
        PrefetchAhead(groups + 2 * x);
        SplitBlock(groups + 2 * x, chroma + x, luma + x);
    }
    SplitBytes(groups + 2 * x, chroma + x, luma + x, width - x);
}

// Converts one line pair: the even line's luma as it is, the odd line split
// into its luma and the pair's chroma.
using LinePairConverter = void (*)(const uint8_t *linePair, uint8_t *luma, uint8_t *chroma, std::size_t width);

void ConvertLinePair(const uint8_t *linePair, uint8_t *luma, uint8_t *chroma, std::size_t width)
{
    std::memcpy(luma, linePair, width);
    SplitOddLine(linePair + width, chroma, luma + width, width);
}

#if defined(__x86_64__)
// The line pair with 32-byte registers, which x86-64 processors have only
// from AVX2 on: with 16-byte stores the split falls well behind memcpy on
// frames larger than the caches, and the even line copied in the same
// registers beats memcpy of a line of a few kilobytes.
__attribute__((target("avx2"))) void CopyLineAvx2(const uint8_t *source, uint8_t *destination, std::size_t width)
{
    std::size_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + x));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + x + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + x), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + x + 32), second);
    }
    std::memcpy(destination + x, source + x, width - x);
}

__attribute__((target("avx2"))) void SplitOddLineAvx2(const uint8_t *groups, uint8_t *chroma, uint8_t *luma,
                                                      std::size_t width)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    std::size_t x = 0;
    for (; x + kBlockPixels <= width; x += kBlockPixels) {
        PrefetchAhead(groups + 2 * x);
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(groups + 2 * x));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(groups + 2 * x + 32));
        // The packs work within 128-bit lanes; the permutes put the four
        // 8-byte quarters back in order.
        const __m256i firstBytes =
            _mm256_packus_epi16(_mm256_and_si256(first, lowBytes), _mm256_and_si256(second, lowBytes));
        const __m256i secondBytes = _mm256_packus_epi16(_mm256_srli_epi16(first, 8), _mm256_srli_epi16(second, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(chroma + x), _mm256_permute4x64_epi64(firstBytes, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(luma + x), _mm256_permute4x64_epi64(secondBytes, 0xD8));
    }
    SplitBytes(groups + 2 * x, chroma + x, luma + x, width - x);
}

__attribute__((target("avx2"))) void ConvertLinePairAvx2(const uint8_t *linePair, uint8_t *luma, uint8_t *chroma,
                                                         std::size_t width)
{
    CopyLineAvx2(linePair, luma, width);
    SplitOddLineAvx2(linePair + width, chroma, luma + width, width);
}
#endif

// The fastest line-pair conversion the processor this runs on can execute.
LinePairConverter FastestLinePairConverter()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return ConvertLinePairAvx2;
#endif
    return ConvertLinePair;
}

// Throws unless `bufferSize` holds the frame of `pixels` pixels, 1.5 bytes
// each; `pixels` is even. Compared without forming 1.5 * pixels, which may
// not fit in 64 bits.
void RequireFrameFits(uint64_t bufferSize, uint64_t pixels, const char *bufferName, uint32_t width, uint32_t height)
{
    if (bufferSize >= pixels && bufferSize - pixels >= pixels / 2)
        return;
    throw std::invalid_argument(std::string(bufferName) + " " + std::to_string(bufferSize) +
                                " is smaller than the 4:2:0 frame of 1.5 * " + std::to_string(width) + " * " +
                                std::to_string(height) + " bytes");
}

void RequireEven(uint32_t value, const char *name)
{
    if (value % 2 != 0)
        throw std::invalid_argument(std::string(name) + " " + std::to_string(value) + " is odd");
}

} // namespace

void Yuv420ImageProcessing::Configure(const ImageProperties &srcImageProperties,
                                      const ImageProperties &dstImageProperties)
{
    const uint32_t width = dstImageProperties.width;
    const uint32_t height = dstImageProperties.height;
    RequireEven(width, "dstImageProperties.width");
    RequireEven(height, "dstImageProperties.height");
    // The interleaved line pairs are read as they follow one another.
    if (srcImageProperties.bytesPerLine != 0 && srcImageProperties.bytesPerLine != width)
        throw std::invalid_argument("srcImageProperties.bytesPerLine " +
                                    std::to_string(srcImageProperties.bytesPerLine) +
                                    " pads the lines of a 4:2:0 frame of width " + std::to_string(width));
    const uint64_t pixels = uint64_t{width} * height;
    RequireFrameFits(srcImageProperties.bufferSize, pixels, "srcImageProperties.bufferSize", width, height);
    RequireFrameFits(dstImageProperties.bufferSize, pixels, "dstImageProperties.bufferSize", width, height);
    width_ = width;
    height_ = height;
    destinationSize_ = dstImageProperties.bufferSize;
    sourceSize_ = srcImageProperties.bufferSize;
    configured_ = true;
}

bool Yuv420ImageProcessing::Process(const void *source, void *destination, uint64_t length)
{
    writtenSize_ = 0;
    if (!configured_)
        return false;
    if (length != sourceSize_) {
        // Not the frame the capture was prepared for: delivered as it came.
        const auto bytes = static_cast<std::size_t>(std::min(length, destinationSize_));
        if (bytes != 0)
            std::memcpy(destination, source, bytes);
        writtenSize_ = bytes;
        return true;
    }
    ConvertFrame(static_cast<const uint8_t *>(source), static_cast<uint8_t *>(destination));
    writtenSize_ = uint64_t{width_} * height_ * 3 / 2;
    return true;
}

void Yuv420ImageProcessing::ConvertFrame(const uint8_t *source, uint8_t *destination) const
{
    const std::size_t width = width_;
    const uint8_t *linePair = source;
    uint8_t *luma = destination;
    uint8_t *chroma = destination + width * height_;
    static const LinePairConverter convertLinePair = FastestLinePairConverter();
    for (uint32_t pair = 0; pair < height_ / 2; ++pair) {
        convertLinePair(linePair, luma, chroma, width);
        linePair += 3 * width;
        luma += 2 * width;
        chroma += width;
    }
}
