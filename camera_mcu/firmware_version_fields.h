#pragma once

#include <string>

// The keyed fields of a firmware version text such as "p=ab/s=r/v=3.14/h=x".
struct FirmwareVersionFields {
    std::string p;
    std::string s;
    std::string v;
    std::string h;
    int major = -1;
    int minor = -1;
};

// Splits a firmware version text at "/" into "key=value" fields; for a
// release or pre-release ("s=r" or "s=p") also parses "v" as major.minor.
FirmwareVersionFields ExtractVersionstring(const std::string &text);
