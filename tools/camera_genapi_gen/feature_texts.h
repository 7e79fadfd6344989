#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the camera's description tells a user about its categories, features
// and enumeration entries.

struct FeatureText {
    const char *name;
    const char *displayName;
    const char *visibility;
    const char *toolTip;
    const char *description;
};

namespace EntryTexts {
enum : uint8_t {
    All = 0,
    NoVisibility = 0x1,
    NoHelp = 0x2, // neither tool tip nor description
    None = 0x4,   // no display name, tool tip, description or visibility
};
}

struct EntryText {
    const char *name;
    int64_t value;
    const char *displayName;
    const char *toolTip;
    uint8_t texts = EntryTexts::All;
};

// The texts of a category or public feature; throws for an unknown name.
const FeatureText &TextOf(const std::string &name);

// The entries of an enumeration feature in register entry order; throws for
// an unknown name.
const std::vector<EntryText> &EntriesOf(const std::string &feature);
