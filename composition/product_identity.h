#pragma once

// The product's own texts, the same in the product and its twins. Its model
// is the supported camera model (capture/discovery/supported_camera_model.h).
namespace composition {

constexpr char kProductVendor[] = "Veltra";
constexpr char kProductDisplayName[] = "Veltra XELO GenTL Producer";
constexpr char kProductVersion[] = "2.1.0";
constexpr char kProductTag[] = "2.1.0";

} // namespace composition
