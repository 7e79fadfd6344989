#pragma once

#include <cstdint>

#include "camera_device/register_set/register_table.h"
#include "camera_device/runtime/bootstrap_register_proxy.h"

// The bootstrap registers' values: every access is one transfer to the
// camera microcontroller's own bootstrap block; nothing is cached.
class BootstrapBlock {
public:
    explicit BootstrapBlock(BootstrapRegisterProxy &proxy) : proxy_(proxy) {}

    static bool Holds(Feature feature) { return IndexOf(feature) < kBootstrapRegisterCount; }

    uint16_t ReadNumber(Feature feature, int64_t &value);
    uint16_t WriteNumber(Feature feature, int64_t value);
    uint16_t ReadWide(Feature feature, uint64_t &value);
    uint16_t ReadText(Feature feature, const char *&text);
    uint16_t WriteText(Feature feature, const char *text);

private:
    BootstrapRegisterProxy &proxy_;
};
