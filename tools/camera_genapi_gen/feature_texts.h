#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera_device/register_set/enumeration_entries.h"

// What the camera's description tells a user about its categories, features
// and enumeration entries.

struct FeatureText {
    const char *name;
    const char *displayName;
    const char *visibility;
    const char *toolTip;
    const char *description;
};

// An enumeration entry with the texts the description shows for it.
using EntryText = camera_enumerations::Entry;
namespace EntryTexts = camera_enumerations::EntryTexts;

// The texts of a category or public feature; throws for an unknown name.
const FeatureText &TextOf(const std::string &name);

// The entries of an enumeration feature that the description offers, in
// register entry order; throws for an unknown name.
const std::vector<EntryText> &EntriesOf(const std::string &feature);
