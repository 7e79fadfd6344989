/*
 * Parses a firmware version text of '/'-separated key=value pieces into named fields, and for
 * releases and pre-releases also derives numeric major and minor from v.
 */
#include "camera_mcu/firmware_version_fields.h"

#include <cstdio>
#include <sstream>

#include "camera_mcu/mcm_if/mcm_logger.h"

namespace {

void logUnexpectedField(const std::string &piece)
{
    using Level = vellog_0_1_2::vellog::LoggerLevel;
    auto logger = McmIF::createRootLogger();
    if (logger->isEnabled(Level::Error))
        logger->stream(Level::Error) << "ExtractVersionstring"
                                     << ": Unexpected field " << piece << " in version string ignored." << std::endl;
}

void takeField(FirmwareVersionFields &fields, const std::string &piece)
{
    // Pieces without '=' as their second character, such as empty ones or "x", are dropped
    // silently; a repeated key keeps its last value.
    if (piece.size() < 2 || piece[1] != '=')
        return;
    const std::string value = piece.substr(2);
    switch (piece[0]) {
    case 'h':
        fields.h = value;
        break;
    case 'p':
        fields.p = value;
        break;
    case 's':
        fields.s = value;
        break;
    case 'v':
        fields.v = value;
        break;
    default:
        logUnexpectedField(piece);
        break;
    }
}

} // namespace

FirmwareVersionFields ExtractVersionstring(const std::string &text)
{
    FirmwareVersionFields fields;
    std::istringstream pieces(text);
    for (std::string piece; std::getline(pieces, piece, '/');)
        takeField(fields, piece);
    // For "v=3.14" this yields 3 and 14; whatever sscanf cannot parse stays at -1, as do both
    // numbers for any other s.
    if (fields.s == "r" || fields.s == "p")
        std::sscanf(fields.v.c_str(), "%d.%d", &fields.major, &fields.minor);
    return fields;
}
