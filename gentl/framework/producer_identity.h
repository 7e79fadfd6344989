#pragma once

#include <cstdint>

#include "camera_module/model_name.h"
#include "gentl/version.h"

// What the producer tells about itself in its information replies and module
// registers. Its model is the supported camera model
// (GenTLProducer::SupportedCameraModelName), its version kProducerVersion.
constexpr const char *kProducerVendor = "Veltra";
constexpr const char *kProducerDisplayName = "Veltra XELO GenTL Producer";
constexpr uint32_t kGenTLVersionMajor = 1;
constexpr uint32_t kGenTLVersionMinor = 5;

constexpr const char *kSystemTLType = "Custom";
// "Custom" in the TLType enumeration of the system document.
constexpr int32_t kSystemTLTypeValue = 6;
