#include "camera_module/ap1302_image_processing.h"

#include <linux/videodev2.h>

#include <stdexcept>
#include <utility>

#include "capture/pfnc.h"

namespace {

struct FormatPair {
    uint32_t destinationPfnc;
    uint32_t sourceFourcc;
};

constexpr FormatPair kCopiedPairs[] = {
    {Pfnc::YUV422_8_UYVY, V4L2_PIX_FMT_UYVY},
    {Pfnc::YUV422_8, V4L2_PIX_FMT_YUYV},
};

constexpr FormatPair kYuv420Pair{Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12};

bool Matches(const FormatPair &pair, const ImageProperties &source, const ImageProperties &destination)
{
    return destination.pixelFormat == pair.destinationPfnc && source.pixelFormat == pair.sourceFourcc;
}

} // namespace

AP1302ImageProcessing::AP1302ImageProcessing(std::unique_ptr<IImageProcessing> copyProcessing,
                                             std::unique_ptr<IImageProcessing> yuv420Processing)
    : copyProcessing_(std::move(copyProcessing)), yuv420Processing_(std::move(yuv420Processing))
{
    if (!copyProcessing_ || !yuv420Processing_)
        throw std::invalid_argument("AP1302ImageProcessing needs a copy step and a second step");
}

IImageProcessing *AP1302ImageProcessing::SelectProcessing(const ImageProperties &srcImageProperties,
                                                          const ImageProperties &dstImageProperties) const
{
    for (const FormatPair &pair : kCopiedPairs) {
        if (Matches(pair, srcImageProperties, dstImageProperties))
            return copyProcessing_.get();
    }
    if (Matches(kYuv420Pair, srcImageProperties, dstImageProperties))
        return yuv420Processing_.get();
    // Any other pair, such as the Mono, Bayer or RGB formats that some
    // capture pipelines list, is delivered as it is captured.
    return copyProcessing_.get();
}

void AP1302ImageProcessing::Configure(const ImageProperties &srcImageProperties,
                                      const ImageProperties &dstImageProperties)
{
    IImageProcessing *selected = SelectProcessing(srcImageProperties, dstImageProperties);
    activeProcessing_ = nullptr;
    selected->Configure(srcImageProperties, dstImageProperties);
    activeProcessing_ = selected;
}

bool AP1302ImageProcessing::Process(const void *source, void *destination, uint64_t length)
{
    if (activeProcessing_ == nullptr)
        return false;
    return activeProcessing_->Process(source, destination, length);
}

uint64_t AP1302ImageProcessing::WrittenSize() const
{
    return activeProcessing_ == nullptr ? 0 : activeProcessing_->WrittenSize();
}
