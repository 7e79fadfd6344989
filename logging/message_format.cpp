/*
 * Builds the bracketed prefix of a log line from a level, a logger name and a microsecond time: a
 * coloured form wrapped in terminal colour codes, and a plain form showing the time elapsed since
 * a start.
 */
#include "logging/message_format.h"

#include <cstdio>
#include <stdexcept>

namespace vellog_0_1_2::vellog {

namespace {

struct LevelDecoration {
    const char *colour;
    const char *label;
    const char *colourReset;
};

const char *const kRed = "\033[0;31m";
const char *const kYellow = "\033[0;33m";
const char *const kGreen = "\033[0;32m";
const char *const kDefaultColour = "\033[0;39m";

LevelDecoration DecorationOf(LoggerLevel level)
{
    switch (level) {
    case LoggerLevel::Critical:
        return {kRed, "[Crit  ", kDefaultColour};
    case LoggerLevel::Error:
        return {kRed, "[Error ", kDefaultColour};
    case LoggerLevel::Warning:
        return {kYellow, "[Warn  ", kDefaultColour};
    case LoggerLevel::Info:
        // Info has no colour code and no reset, so it prints in the terminal's own colour.
        return {"", "[Info  ", ""};
    case LoggerLevel::Verbose:
        return {kGreen, "[Verbo ", kDefaultColour};
    case LoggerLevel::Debug:
        return {kGreen, "[Debug ", kDefaultColour};
    }
    // Reached only for a value outside the six enumerators, e.g. one cast from an integer.
    throw std::invalid_argument("received unknown LoggerLevel");
}

std::string Seconds(std::int64_t microseconds)
{
    char text[64];
    // %f gives six decimals, so 1500000 becomes "1.500000".
    std::snprintf(text, sizeof text, "%f", static_cast<double>(microseconds) / 1000000.0);
    return text;
}

} // namespace

std::string FormatColouredMessage(LoggerLevel level, const std::string &loggerName, std::int64_t time)
{
    const LevelDecoration decoration = DecorationOf(level);
    // For Warning, "GenTLProducer" and 1500000, the result is the yellow code, "[Warn  1.500000
    // GenTLProducer] ", then the reset.
    return std::string(decoration.colour) + decoration.label + Seconds(time) + " " + loggerName + "] " +
           decoration.colourReset;
}

std::string FormatPlainMessage(LoggerLevel level, const std::string &loggerName, std::int64_t start, std::int64_t time)
{
    return std::string(DecorationOf(level).label) + Seconds(time - start) + " " + loggerName + "] ";
}

} // namespace vellog_0_1_2::vellog
