#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "capture/image_processing.h"

void CopyProcessing::Configure(const ImageProperties &srcImageProperties, const ImageProperties &dstImageProperties)
{
    if (dstImageProperties.width != srcImageProperties.width)
        throw std::invalid_argument("dstImageProperties.width != srcImageProperties.width");
    if (dstImageProperties.height != srcImageProperties.height)
        throw std::invalid_argument("dstImageProperties.height != srcImageProperties.height");
    copySize_ = dstImageProperties.bufferSize;
}

bool CopyProcessing::Process(const void *source, void *destination, uint64_t length)
{
    std::size_t bytes = static_cast<std::size_t>(std::min(length, copySize_));
    if (bytes != 0)
        std::memcpy(destination, source, bytes);
    return true;
}
