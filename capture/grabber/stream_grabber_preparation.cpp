// Capture format, capture buffers and the image-processing step of a
// preparation, and the release of the capture buffers.

#include <cerrno>

#include "logging/device_log.h"
#include "capture/grabber/capture_pixel_formats.h"
#include "capture/grabber/stream_grabber.h"
#include "capture/v4l2/error.h"
#include "capture/v4l2/image_format.h"

namespace V4lX {

using GenTLProducer::LogLevel;
namespace {

constexpr std::size_t kMinimumCaptureBuffers = 2;

// Asks for a progressive image of one plane; the driver chooses colour
// space, line and image sizes.
void RequestImage(v4l2_format &format, uint32_t width, uint32_t height, uint32_t fourcc)
{
    V4L2::ImageFormat image;
    image.width = width;
    image.height = height;
    image.pixelFormat = fourcc;
    V4L2::SetImageFormat(format, image);
}

// Padded lines hold the payload when the payload is the packed image and
// the driver's image reaches to the end of the last line.
bool FitsPaddedLines(const PackedLines &packed, uint32_t bytesPerLine, uint32_t imageSize, uint64_t payloadSize)
{
    if (packed.lineCount == 0 || payloadSize != packed.imageSize())
        return false;
    return imageSize >= uint64_t{bytesPerLine} * (packed.lineCount - 1) + packed.lineBytes;
}

} // namespace

void StreamGrabber::LogError(const std::exception &error) const
{
    log_(LogLevel::Error, [&](std::ostream &out) { out << error.what(); });
}

V4lXResult StreamGrabber::PrepareLowLevelCaptureEngine()
{
    // Every step reads this one snapshot: a setting that changes meanwhile
    // waits for the next preparation.
    preparedFormat_ = SettingsSnapshot();
    GrantedImage granted;
    V4lXResult result = SetCaptureFormat(granted);
    if (result != kSuccess)
        return result;
    result = SetUpCaptureBuffers();
    buffersMapped_ = (result == kSuccess);
    if (result != kSuccess)
        return result;
    return ConfigureImageProcessing(granted);
}

V4lXResult StreamGrabber::SetCaptureFormat(GrantedImage &granted)
{
    v4l2_format format;
    try {
        format = device_->GetFormat();
    } catch (const V4L2::Error &error) {
        LogError(error);
        return kFailure;
    }
    const uint32_t pfnc = preparedFormat_.pixelFormat;
    std::optional<uint32_t> fourcc = CaptureFourccOf(pfnc);
    if (!fourcc) {
        log_(LogLevel::Error, [&](std::ostream &out) {
            out << "Failed, didn't get correct pixelformat. PFNC value is 0x" << std::hex << pfnc << std::dec;
        });
        return kFailure;
    }
    RequestImage(format, preparedFormat_.width, preparedFormat_.height, *fourcc);
    V4lXResult result = SetFormatStoppingStream(format);
    if (result != kSuccess)
        return result;
    return CheckGrantedFormat(*fourcc, format, granted);
}

V4lXResult StreamGrabber::SetFormatStoppingStream(v4l2_format &format)
{
    const v4l2_format requested = format;
    try {
        device_->SetFormat(format);
        return kSuccess;
    } catch (const V4L2::Error &error) {
        if (error.code().value() != EBUSY) {
            LogError(error);
            return kFailure;
        }
    }
    log_(LogLevel::Info, [](std::ostream &out) {
        out << "Can't set capture image format while stream is still on --> stopping stream now";
    });
    log_(LogLevel::Verbose, [](std::ostream &out) { out << "PrepareLowLevelCaptureEngine: VIDIOC_STREAMOFF"; });
    try {
        device_->StreamOff();
        format = requested;
        device_->SetFormat(format);
    } catch (const V4L2::Error &error) {
        LogError(error);
        return kFailure;
    }
    return kSuccess;
}

// Drivers answer a format they cannot capture with one they can: what they
// granted is checked in full, so that no frame leaves with a wrong label.
// Lines the driver pads are accepted when the image without the padding is
// the payload: they are copied into the consumer's buffer line by line.
V4lXResult StreamGrabber::CheckGrantedFormat(uint32_t requestedFourcc, const v4l2_format &format,
                                             GrantedImage &accepted) const
{
    const V4L2::ImageFormat granted = V4L2::ImageFormatOf(format);
    const uint32_t width = preparedFormat_.width;
    const uint32_t height = preparedFormat_.height;
    const uint64_t payloadSize = preparedFormat_.payloadSize;
    auto describeSizes = [&](std::ostream &out) {
        out << "Width=" << granted.width << " (exp=" << width << ") Height=" << granted.height << " (exp=" << height
            << ") Bytesperline=" << granted.bytesPerLine << " Size=" << granted.imageSize << " (exp=" << payloadSize
            << ")";
    };
    if (granted.pixelFormat != requestedFourcc) {
        log_(LogLevel::Error, [&](std::ostream &out) {
            out << "Driver granted pixel format " << V4L2::FourccText(granted.pixelFormat) << " instead of "
                << V4L2::FourccText(requestedFourcc) << ": ";
            describeSizes(out);
        });
        return kFailure;
    }
    const PackedLines packed = PackedLinesOf(requestedFourcc, width, height).value_or(PackedLines{0, 0});
    const bool padded = packed.lineBytes != 0 && granted.bytesPerLine > packed.lineBytes;
    const bool sizesMatch = granted.width == width && granted.height == height &&
                            (padded ? FitsPaddedLines(packed, granted.bytesPerLine, granted.imageSize, payloadSize)
                                    : granted.imageSize == payloadSize);
    if (!sizesMatch) {
        log_(LogLevel::Error, describeSizes);
        return kFailure;
    }
    log_(LogLevel::Verbose, [&](std::ostream &out) {
        out << "Width=" << granted.width << " Height=" << granted.height << " Size=" << granted.imageSize;
    });
    if (padded) {
        log_(LogLevel::Verbose, [&](std::ostream &out) {
            out << "Lines of " << packed.lineBytes << " bytes arrive " << granted.bytesPerLine
                << " bytes apart and are copied one by one";
        });
    }
    // Unpadded lines are left to the driver's word: they follow one another.
    accepted = {granted.pixelFormat, padded ? granted.bytesPerLine : 0, padded ? packed.lineBytes : 0};
    return kSuccess;
}

V4lXResult StreamGrabber::SetUpCaptureBuffers()
{
    std::vector<std::unique_ptr<V4L2::VideoBuffer>> granted;
    driverBuffersRequested_ = true;
    try {
        granted = device_->RequestBuffers(bufferCount_);
    } catch (const V4L2::Error &error) {
        LogError(error);
        return kFailure;
    }
    captureBuffers_ = std::move(granted);
    if (captureBuffers_.size() < kMinimumCaptureBuffers) {
        log_(LogLevel::Error, [&](std::ostream &out) {
            out << "Insufficient buffer memory. Could require only " << captureBuffers_.size() << " buffers.";
        });
        return kFailure;
    }
    for (const auto &buffer : captureBuffers_) {
        if (buffer->GetPlanes().size() != 1) {
            log_(LogLevel::Error,
                 [](std::ostream &out) { out << "Got buffer with more than one plane. Not supported."; });
            return kFailure;
        }
    }
    return kSuccess;
}

V4lXResult StreamGrabber::ConfigureImageProcessing(const GrantedImage &granted)
{
    if (!imageProcessing_) {
        log_(LogLevel::Error, [](std::ostream &out) { out << "No image processing step to deliver frames with"; });
        return kFailure;
    }
    const CaptureFormat &format = preparedFormat_;
    ImageProperties source{format.width, format.height, granted.fourcc, format.payloadSize, granted.bytesPerLine};
    ImageProperties destination{format.width, format.height, format.pixelFormat, format.payloadSize, granted.lineBytes};
    imageProcessing_->Configure(source, destination);
    return kSuccess;
}

void StreamGrabber::ReleaseCaptureBuffers()
{
    bool driverHoldsBuffers = driverBuffersRequested_ || buffersMapped_ || !captureBuffers_.empty();
    buffersMapped_ = false;
    driverBuffersRequested_ = false;
    if (!driverHoldsBuffers || !device_)
        return;
    // Every buffer is unmapped before the driver frees them.
    for (auto &buffer : captureBuffers_)
        buffer.reset();
    captureBuffers_.clear();
    try {
        device_->RequestBuffers(0);
    } catch (const V4L2::Error &error) {
        log_(LogLevel::Error,
             [&](std::ostream &out) { out << "Failed to issue VIDIOC_REQBUF (count = 0): " << error.what(); });
    }
}

} // namespace V4lX
