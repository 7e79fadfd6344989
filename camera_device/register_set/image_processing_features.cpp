#include "camera_device/register_set/image_processing_features.h"

bool ImageProcessingFeatures::Serves(Feature) const
{
    return false;
}

uint16_t ImageProcessingFeatures::Write(Feature, int64_t)
{
    return 0;
}

void ImageProcessingFeatures::Configure() {}

void ImageProcessingFeatures::UpdateLocks() {}

bool ImageProcessingFeatures::WhiteBalanceAutomatic() const
{
    return false;
}
