#pragma once

#include <cstdint>
#include <vector>

#include "camera_device/register_set/feature_context.h"

// PixelFormat and the image geometry: Width, Height, the scaling factor, the
// offsets and the centring commands, with the derived pixel size, dynamic
// range and payload size.
class ImageFormatFeatures final : public FeatureGroup {
public:
    static constexpr uint32_t kKnownFormats = 13;
    static constexpr uint32_t kSensorWidth = 4208;
    static constexpr uint32_t kSensorHeight = 3120;
    // The sensor's own offsets move in steps of this many pixels.
    static constexpr uint32_t kSensorOffsetStep = 8;
    // Start-up position of the pixel format among the known formats.
    static constexpr uint32_t kStartupFormatPosition = 6;

    explicit ImageFormatFeatures(FeatureContext context) : context_(context) {}

    bool Serves(Feature feature) const override;
    uint16_t Write(Feature feature, int64_t value) override;
    // Pixel format, width, height, scaling factor and offsets.
    void Configure() override { ConfigureGeometry(false); }
    // PixelFormat, Width and Height: locked while TLParamsLocked is 1 or
    // acquisition is active.
    void UpdateLocks() override;

    // As Configure; at start-up the offsets are first centred on the sensor.
    void ConfigureGeometry(bool centre);
    void ConfigurePayload();

    // The PFNC codes of the known formats and whether the camera delivers
    // each, in position order.
    static void KnownFormats(std::vector<uint32_t> &codes, std::vector<bool> &cameraSupports);
    // The platform's answer per known format becomes the valid entries.
    void SetDeliverableFormats(const std::vector<bool> &deliverable);
    bool AnyDeliverableFormat() const { return deliverablePositions_ != 0; }

private:
    void ApplyPixelFormat(uint32_t entry);
    void ApplyWidth(int64_t value);
    void ApplyHeight(int64_t value);
    // Scaling limits from the geometry, the scaling factor and the offset
    // limits that follow from it.
    // What the limited value replaces: the written and current value, as a
    // setter does, or only the current one, as the cascade after a size
    // change does, so that the value asked for comes back when the limits
    // allow it again.
    enum class Keep { Nothing, Written };

    void ApplyScalingFactor(int64_t value, Keep keep);
    void ApplyOffsetX(int64_t value, Keep keep);
    void ApplyOffsetY(int64_t value, Keep keep);
    void ApplyOffsets(Keep keep);
    void Store(Feature feature, int64_t value, Keep keep);
    // Half the offset's maximum, on its increment.
    int64_t HalfOfMaximum(Feature offset) const;
    void ApplyPayload();
    // The cascade after a Width or Height write.
    void Cascade();
    void CentreOffsets();

    int64_t Current(Feature feature) const { return context_.state.Current(feature); }
    int64_t Written(Feature feature) const { return context_.state.Written(feature); }

    FeatureContext context_;
    uint32_t deliverablePositions_ = 0;
    uint32_t bitsPerPixel_ = 0;
    // The centred offsets in sensor pixels, computed at start-up.
    uint32_t centredSensorX_ = 0;
    uint32_t centredSensorY_ = 0;
};
