#include "gentl/last_error.h"

#include <cstring>
#include <string>

#include "gentl/gentl_api.h"
#include "gentl/status.h"

namespace {

struct LastErrorRecord {
    std::string text;
    bool hasText = false;
    int32_t code = GC_ERR_SUCCESS;
};

// One record per thread. The C++ runtime registers its destructor with the
// library itself, so the dynamic loader keeps the library mapped until every
// thread that holds a record has ended, even after the consumer unloads it.
// Each record is destroyed when its own thread ends, never by another
// thread's exit, so no call can meet it destroyed; a record that is never
// destroyed would be lost with every consumer thread that ends.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wexit-time-destructors"
#endif
thread_local LastErrorRecord lastError;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

bool IsAllOnes(const void *pointer)
{
    return reinterpret_cast<uintptr_t>(pointer) == ~uintptr_t{0};
}

} // namespace

int32_t SetLastError(int32_t code, const char *text)
{
    if (code == GC_ERR_CUSTOM_SEE_LAST_ERROR)
        return code;
    try {
        std::string newText = text != nullptr ? text : "";
        LastErrorRecord &record = lastError;
        record.text.swap(newText);
        record.hasText = text != nullptr;
        record.code = code;
    } catch (...) {
        // Out of memory: the previous record stays.
    }
    return code;
}

int32_t SetLastErrorCode(int32_t code)
{
    return SetLastError(code, nullptr);
}

void ResetLastError()
{
    LastErrorRecord &record = lastError;
    std::string().swap(record.text);
    record.hasText = false;
    record.code = GC_ERR_SUCCESS;
}

int32_t GetLastErrorInfo(int32_t *piErrorCode, char *sErrText, size_t *piSize)
{
    if (IsAllOnes(piErrorCode) || IsAllOnes(piSize)) {
        TraceStatusLine(GC_ERR_INVALID_PARAMETER);
        return GC_ERR_INVALID_PARAMETER;
    }
    const LastErrorRecord &record = lastError;
    *piErrorCode = record.code;
    const char *text = record.hasText ? record.text.c_str() : DescribeError(record.code);
    const size_t needed = std::strlen(text) + 1;
    if (sErrText == nullptr) {
        *piSize = needed;
        return GC_ERR_SUCCESS;
    }
    if (*piSize >= needed) {
        std::memcpy(sErrText, text, needed);
        *piSize = needed;
        return GC_ERR_SUCCESS;
    }
    if (*piSize != 0) {
        std::memcpy(sErrText, text, *piSize - 1);
        sErrText[*piSize - 1] = '\0';
    }
    TraceStatusLine(GC_ERR_BUFFER_TOO_SMALL);
    *piSize = needed;
    return GC_ERR_BUFFER_TOO_SMALL;
}
