#pragma once

#include <cstdint>
#include <string>

// The GenTL call trace: plain lines on standard error, chosen at load by the
// bit mask GENTL_TRACE_FLAGS and the detail level GENTL_TRACE_LEVEL.

// Groups of trace lines (bits of GENTL_TRACE_FLAGS).
constexpr uint32_t kTraceStatus = 0x2;     // status texts, exception texts, info replies
constexpr uint32_t kTraceModulePath = 0x4; // failures to find the library's own file
constexpr uint32_t kTraceQueues = 0x40;    // buffer queue moves
constexpr uint32_t kTraceEvents = 0x200;   // event object messages
constexpr uint32_t kTraceCalls = 0x400;    // entry and exit of every export

// The value of a trace variable: absent or not a number gives 0, otherwise
// the number as sscanf "%i" reads it (decimal, 0x hexadecimal, 0 octal).
int32_t ReadTraceSetting(const char *name);

// Settings read once at load.
uint32_t TraceFlags();
int32_t TraceLevel();

// Whether lines of the group `flag` are printed at `minimumLevel`; the level
// compares as unsigned, so a negative level enables every group of the mask.
bool IsTraceEnabled(uint32_t flag, uint32_t minimumLevel);

// One line of at most 511 characters, then a newline, to standard error.
void TraceLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting into a text of at most 255 characters.
std::string FormatString(const char *format, ...) __attribute__((format(printf, 1, 2)));
