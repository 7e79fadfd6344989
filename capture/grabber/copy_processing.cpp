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
    const uint64_t lineBytes = dstImageProperties.bytesPerLine;
    const uint64_t sourceBytesPerLine = srcImageProperties.bytesPerLine;
    const bool padded = lineBytes != 0 && sourceBytesPerLine > lineBytes;
    if (lineBytes != 0 && sourceBytesPerLine != 0 && sourceBytesPerLine < lineBytes)
        throw std::invalid_argument("srcImageProperties.bytesPerLine < dstImageProperties.bytesPerLine");
    copySize_ = dstImageProperties.bufferSize;
    lineBytes_ = padded ? lineBytes : 0;
    sourceBytesPerLine_ = padded ? sourceBytesPerLine : 0;
    lineCount_ = padded ? copySize_ / lineBytes : 0;
}

bool CopyProcessing::Process(const void *source, void *destination, uint64_t length)
{
    if (lineBytes_ != 0) {
        writtenSize_ =
            CopyLines(static_cast<const unsigned char *>(source), static_cast<unsigned char *>(destination), length);
        return true;
    }
    std::size_t bytes = static_cast<std::size_t>(std::min(length, copySize_));
    if (bytes != 0)
        std::memcpy(destination, source, bytes);
    writtenSize_ = bytes;
    return true;
}

// One memcpy a line: the padding after each source line is skipped.
uint64_t CopyProcessing::CopyLines(const unsigned char *source, unsigned char *destination, uint64_t length) const
{
    if (length < lineBytes_)
        return 0;
    const uint64_t lines = std::min(lineCount_, (length - lineBytes_) / sourceBytesPerLine_ + 1);
    const auto lineBytes = static_cast<std::size_t>(lineBytes_);
    for (uint64_t line = 0; line < lines; ++line) {
        std::memcpy(destination, source, lineBytes);
        destination += lineBytes;
        source += sourceBytesPerLine_;
    }
    return lines * lineBytes_;
}
