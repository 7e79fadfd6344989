#pragma once

#include <cstdint>

// Image-size limits. An increment of 0 means that no size is valid;
// 0xFFFFFFFF as a maximum means no limit.
struct SizeConstraints {
    uint32_t minWidth;
    uint32_t maxWidth;
    uint32_t widthIncrement;
    uint32_t minHeight;
    uint32_t maxHeight;
    uint32_t heightIncrement;
};
