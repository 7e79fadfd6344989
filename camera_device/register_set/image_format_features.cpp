#include "camera_device/register_set/image_format_features.h"

#include <algorithm>

namespace {

enum PixelSizeEntry : uint32_t { Bpp8 = 0, Bpp10, Bpp12, Bpp16, Bpp24 };
constexpr uint32_t kBitsOfPixelSize[] = {8, 10, 12, 16, 24};

struct KnownFormat {
    uint32_t entry;
    PixelSizeEntry pixelSize;
    uint32_t dynamicRangeMax;
    bool cameraSupports;
};

constexpr KnownFormat kKnownFormatTable[ImageFormatFeatures::kKnownFormats] = {
    {0, Bpp8, 255, false},     {1, Bpp16, 1023, false}, {2, Bpp16, 4095, false},  {3, Bpp16, 65535, false},
    {4, Bpp24, 255, false},    {5, Bpp16, 255, true},   {6, Bpp16, 255, true},    {7, Bpp12, 255, true},
    {8, Bpp16, 255, false},    {9, Bpp8, 255, false},   {13, Bpp16, 1023, false}, {17, Bpp16, 4095, false},
    {21, Bpp16, 65535, false},
};

// The position of an entry among the known formats; 0 when it is not known.
uint32_t PositionOf(uint32_t entry)
{
    for (uint32_t position = 0; position < ImageFormatFeatures::kKnownFormats; ++position)
        if (kKnownFormatTable[position].entry == entry)
            return position;
    return 0;
}

int64_t RoundDown(int64_t value, int64_t step)
{
    return step > 0 ? value - value % step : value;
}

struct OffsetLimits {
    int64_t maximum;
    int64_t increment;
};

// The offset range in scaled pixels for an image of `size` pixels at the
// scaling factor in percent.
OffsetLimits OffsetLimitsOf(int64_t sensorSize, int64_t size, int64_t scaling)
{
    if (scaling <= 0)
        return {0, 1};
    const int64_t increment = std::max<int64_t>(800 / scaling, 1);
    const int64_t maximum = (sensorSize - scaling * size / 100) * 100 / scaling;
    return {RoundDown(std::max<int64_t>(maximum, 0), increment), increment};
}

// The sensor offset of a scaled offset, on the sensor's own step.
uint32_t SensorOffsetOf(int64_t offset, int64_t scaling)
{
    return static_cast<uint32_t>(RoundDown(offset * scaling / 100, ImageFormatFeatures::kSensorOffsetStep));
}

} // namespace

bool ImageFormatFeatures::Serves(Feature feature) const
{
    switch (feature) {
    case Feature::PixelFormat:
    case Feature::Width:
    case Feature::Height:
    case Feature::ScalingFactor:
    case Feature::OffsetX:
    case Feature::OffsetY:
    case Feature::CenterX:
    case Feature::CenterY:
        return true;
    default:
        return false;
    }
}

uint16_t ImageFormatFeatures::Write(Feature feature, int64_t value)
{
    switch (feature) {
    case Feature::PixelFormat:
        ApplyPixelFormat(static_cast<uint32_t>(value));
        ApplyPayload();
        break;
    case Feature::Width:
        ApplyWidth(value);
        Cascade();
        break;
    case Feature::Height:
        ApplyHeight(value);
        Cascade();
        break;
    case Feature::ScalingFactor:
        ApplyScalingFactor(value, Keep::Nothing);
        ApplyOffsets(Keep::Written);
        break;
    case Feature::OffsetX:
        ApplyOffsetX(value, Keep::Nothing);
        break;
    case Feature::OffsetY:
        ApplyOffsetY(value, Keep::Nothing);
        break;
    case Feature::CenterX:
        ApplyOffsetX(HalfOfMaximum(Feature::OffsetX), Keep::Nothing);
        break;
    case Feature::CenterY:
        ApplyOffsetY(HalfOfMaximum(Feature::OffsetY), Keep::Nothing);
        break;
    default:
        break;
    }
    return 0;
}

void ImageFormatFeatures::UpdateLocks()
{
    const bool locked = context_.state.IsOn(Feature::TLParamsLocked) || context_.state.acquisitionActive;
    context_.SetWriteLock(Feature::PixelFormat, Feature::PixelFormatLocked, locked);
    context_.SetWriteLock(Feature::Width, Feature::WidthLocked, locked);
    context_.SetWriteLock(Feature::Height, Feature::HeightLocked, locked);
}

void ImageFormatFeatures::ConfigureGeometry(bool centre)
{
    ApplyPixelFormat(static_cast<uint32_t>(Written(Feature::PixelFormat)));
    ApplyWidth(Written(Feature::Width));
    ApplyHeight(Written(Feature::Height));
    if (centre)
        CentreOffsets();
    ApplyScalingFactor(Written(Feature::ScalingFactor), Keep::Nothing);
    if (centre) {
        const int64_t scaling = Current(Feature::ScalingFactor);
        const auto scaled = [&](uint32_t sensorOffset, Feature offset) {
            const int64_t value = scaling > 0 ? sensorOffset * 100 / scaling : 0;
            return RoundDown(value, context_.registers.Limits(offset).increment);
        };
        context_.state.SetWritten(Feature::OffsetX, scaled(centredSensorX_, Feature::OffsetX));
        context_.state.SetWritten(Feature::OffsetY, scaled(centredSensorY_, Feature::OffsetY));
    }
    ApplyOffsetX(Written(Feature::OffsetX), Keep::Nothing);
    ApplyOffsetY(Written(Feature::OffsetY), Keep::Nothing);
}

void ImageFormatFeatures::ConfigurePayload()
{
    ApplyPayload();
}

void ImageFormatFeatures::KnownFormats(std::vector<uint32_t> &codes, std::vector<bool> &cameraSupports)
{
    codes.clear();
    cameraSupports.clear();
    for (const KnownFormat &format : kKnownFormatTable) {
        codes.push_back(kPixelFormatCodes[format.entry]);
        cameraSupports.push_back(format.cameraSupports);
    }
}

void ImageFormatFeatures::SetDeliverableFormats(const std::vector<bool> &deliverable)
{
    deliverablePositions_ = 0;
    uint32_t entries = 0;
    for (uint32_t position = 0; position < kKnownFormats && position < deliverable.size(); ++position)
        if (deliverable[position] && kKnownFormatTable[position].cameraSupports) {
            deliverablePositions_ |= 1u << position;
            entries |= 1u << kKnownFormatTable[position].entry;
        }
    context_.registers.SetValidEntries(Feature::PixelFormat, entries);
}

void ImageFormatFeatures::ApplyPixelFormat(uint32_t entry)
{
    entry = context_.registers.LimitToValidEntry(Feature::PixelFormat, entry);
    uint32_t position = PositionOf(entry);
    if (!IsEntryValid(deliverablePositions_, position))
        position = LowestEntry(deliverablePositions_, position);
    const KnownFormat &format = kKnownFormatTable[position];
    context_.camera.SetPixelFormat(kPixelFormatCodes[format.entry]);
    context_.state.Commit(Feature::PixelFormat, format.entry);
    context_.state.SetCurrent(Feature::PixelSize, format.pixelSize);
    context_.state.SetCurrent(Feature::PixelDynamicRangeMax, format.dynamicRangeMax);
    bitsPerPixel_ = kBitsOfPixelSize[format.pixelSize];
}

void ImageFormatFeatures::ApplyWidth(int64_t value)
{
    const int64_t width = context_.registers.LimitToRange(Feature::Width, value);
    context_.camera.SetWidth(static_cast<uint32_t>(width));
    context_.state.Commit(Feature::Width, width);
}

void ImageFormatFeatures::ApplyHeight(int64_t value)
{
    const int64_t height = context_.registers.LimitToRange(Feature::Height, value);
    context_.camera.SetHeight(static_cast<uint32_t>(height));
    context_.state.Commit(Feature::Height, height);
}

void ImageFormatFeatures::ApplyScalingFactor(int64_t value, Keep keep)
{
    const int64_t width = std::max<int64_t>(Current(Feature::Width), 1);
    const int64_t height = std::max<int64_t>(Current(Feature::Height), 1);
    const int64_t minimum = std::max({(width + 9599) / width, (height + 6399) / height, int64_t{30}});
    const int64_t maximum = std::min(int64_t{420800} / width, int64_t{312000} / height);
    context_.registers.SetLimits(Feature::ScalingFactor, {minimum, maximum, 1});
    const int64_t scaling = context_.registers.LimitToRange(Feature::ScalingFactor, value);

    const OffsetLimits x = OffsetLimitsOf(kSensorWidth, width, scaling);
    const OffsetLimits y = OffsetLimitsOf(kSensorHeight, height, scaling);
    context_.camera.SetScalingFactor(static_cast<float>(scaling) / 100.0f);
    Store(Feature::ScalingFactor, scaling, keep);
    context_.registers.SetLimits(Feature::OffsetX, {0, x.maximum, x.increment});
    context_.registers.SetLimits(Feature::OffsetY, {0, y.maximum, y.increment});
}

void ImageFormatFeatures::ApplyOffsetX(int64_t value, Keep keep)
{
    const int64_t offset = context_.registers.LimitToRange(Feature::OffsetX, value);
    context_.camera.SetOffsetX(SensorOffsetOf(offset, Current(Feature::ScalingFactor)));
    Store(Feature::OffsetX, offset, keep);
}

void ImageFormatFeatures::ApplyOffsetY(int64_t value, Keep keep)
{
    const int64_t offset = context_.registers.LimitToRange(Feature::OffsetY, value);
    context_.camera.SetOffsetY(SensorOffsetOf(offset, Current(Feature::ScalingFactor)));
    Store(Feature::OffsetY, offset, keep);
}

void ImageFormatFeatures::ApplyPayload()
{
    const uint64_t payload = static_cast<uint64_t>(Current(Feature::Width)) *
                             static_cast<uint64_t>(Current(Feature::Height)) * bitsPerPixel_ / 8;
    context_.camera.SetPayloadSize(static_cast<uint32_t>(payload));
    context_.state.SetCurrent(Feature::PayloadSize, static_cast<int64_t>(payload));
}

void ImageFormatFeatures::Cascade()
{
    ApplyScalingFactor(Written(Feature::ScalingFactor), Keep::Written);
    ApplyOffsets(Keep::Written);
    ApplyPayload();
}

void ImageFormatFeatures::ApplyOffsets(Keep keep)
{
    ApplyOffsetX(Written(Feature::OffsetX), keep);
    ApplyOffsetY(Written(Feature::OffsetY), keep);
}

void ImageFormatFeatures::Store(Feature feature, int64_t value, Keep keep)
{
    if (keep == Keep::Written)
        context_.state.SetCurrent(feature, value);
    else
        context_.state.Commit(feature, value);
}

int64_t ImageFormatFeatures::HalfOfMaximum(Feature offset) const
{
    return context_.registers.LimitToRange(offset, context_.registers.Limits(offset).maximum / 2);
}

void ImageFormatFeatures::CentreOffsets()
{
    const auto centred = [](uint32_t sensorSize, int64_t size) {
        const int64_t maximum = std::max<int64_t>(sensorSize - size, 0);
        const int64_t centre = std::min<int64_t>(std::max<int64_t>(maximum / 2, 0), maximum);
        return static_cast<uint32_t>(RoundDown(centre, kSensorOffsetStep));
    };
    centredSensorX_ = centred(kSensorWidth, Current(Feature::Width));
    centredSensorY_ = centred(kSensorHeight, Current(Feature::Height));
}
