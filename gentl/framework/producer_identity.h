#pragma once

#include <cstdint>
#include <string>

// What the producer tells about itself in its information replies and module
// registers. The library's composition installs it before GCInitLib builds
// the transport layer information.
struct ProducerIdentity {
    std::string vendor;
    std::string model;
    std::string version;
    std::string displayName;
};

void SetProducerIdentity(ProducerIdentity identity);
// The installed identity; all texts empty until one is installed.
const ProducerIdentity &InstalledProducerIdentity();

constexpr uint32_t kGenTLVersionMajor = 1;
constexpr uint32_t kGenTLVersionMinor = 5;

constexpr const char *kSystemTLType = "Custom";
// "Custom" in the TLType enumeration of the system document.
constexpr int32_t kSystemTLTypeValue = 6;
