#pragma once

#include <cstdint>

// The text of a GenTL status code: the standard's text for the codes the
// producer uses, "Unknown error" for any other.
const char *GetErrorText(int32_t code);

// The status line text of a returned status: "No Error" for 0, "Implementation
// specific error occurred" for producer codes below -9999, "Invalid error code"
// for positive values, otherwise GetErrorText.
const char *DescribeError(int32_t code);

// The status line of a returned status: a failure's text at trace level 2,
// "No Error" for status 0 only at level 5 (trace group 0x2).
void TraceStatusLine(int32_t status);

// A text printed literally as one status-group line at level 2 (the message
// of a caught exception).
void TraceStatusText(const char *text);
