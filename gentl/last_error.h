#pragma once

#include <cstddef>
#include <cstdint>

// The calling thread's last error: a code and, optionally, a text. A thread
// that stored nothing reads as code 0 without text.

// Stores code and text (text may be null) for the calling thread and returns
// the code. -10001 stores nothing: it says that the real code and text were
// stored just before, and those stay.
int32_t SetLastError(int32_t code, const char *text);

// SetLastError without a text.
int32_t SetLastErrorCode(int32_t code);

// Forgets the calling thread's record.
void ResetLastError();

// The body of GCGetLastError: the code, and the stored text or else the
// code's description, under the GenTL size protocol (-1016 for a short
// buffer, which then holds the text's beginning, NUL-terminated).
int32_t GetLastErrorInfo(int32_t *piErrorCode, char *sErrText, size_t *piSize);
