/*
 * Implements the size protocol for every information reply: one byte-copying routine stores the
 * data type, reports the needed size or copies the value, and the typed wrappers add a trace line
 * only when a value was actually copied and status tracing is on. Two readers go the other way,
 * querying a record into a local buffer and accepting the answer only when status, type and size
 * all match.
 */
#include "gentl/framework/info_reply.h"

#include <cstring>

#include "gentl/trace.h"
#include "gentl/gentl_api.h"
#include "gentl/framework/i_enumeration_info.h"

namespace {

constexpr uint32_t kTraceInfoFlag = kTraceStatus;
constexpr uint32_t kTraceInfoLevel = 5;

// Stores the type and copies `size` bytes under the size protocol; true when
// the value was copied.
int32_t ReplyBytes(int32_t type, const void *value, size_t size, int32_t *piType, void *pBuffer, size_t *piSize,
                   bool *copied)
{
    *copied = false;
    // The type is stored before the size check, so a caller with a null piSize still receives it
    // along with the invalid-parameter status.
    if (piType != nullptr)
        *piType = type;
    if (piSize == nullptr)
        return GC_ERR_INVALID_PARAMETER;
    // A null buffer is the size query: for a 5-character string *piSize becomes 6, counting the
    // NUL that ReplyString includes.
    if (pBuffer == nullptr) {
        *piSize = size;
        return GC_ERR_SUCCESS;
    }
    // Nothing is written on a short buffer, and *piSize keeps the caller's value rather than the
    // required size.
    if (*piSize < size)
        return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(pBuffer, value, size);
    *piSize = size;
    *copied = true;
    return GC_ERR_SUCCESS;
}

bool TraceInfoWanted()
{
    return IsTraceEnabled(kTraceInfoFlag, kTraceInfoLevel);
}

// Shared by the fixed-size types: the value is copied from a local by sizeof, and the trace
// receives the size and the value in the type the caller's format expects.
template <typename T>
int32_t ReplyScalar(int32_t type, const char *format, const char *name, T value, int32_t *piType, void *pBuffer,
                    size_t *piSize)
{
    bool copied = false;
    const int32_t status = ReplyBytes(type, &value, sizeof value, piType, pBuffer, piSize, &copied);
    if (copied && TraceInfoWanted())
        TraceLine(format, name, static_cast<unsigned long long>(sizeof value), value);
    return status;
}

} // namespace

int32_t ReplyString(const char *name, const std::string &value, int32_t *piType, void *pBuffer, size_t *piSize)
{
    bool copied = false;
    // The size counts the terminating NUL, so the copied text is always terminated in the caller's
    // buffer.
    const size_t size = value.size() + 1;
    const int32_t status = ReplyBytes(INFO_DATATYPE_STRING, value.c_str(), size, piType, pBuffer, piSize, &copied);
    if (copied && TraceInfoWanted())
        TraceLine("Identifier '%s' (INFO_DATATYPE_STRING type, %llu size) : %s ", name,
                  static_cast<unsigned long long>(size), value.c_str());
    return status;
}

int32_t ReplyInt32(const char *name, int32_t value, int32_t *piType, void *pBuffer, size_t *piSize)
{
    return ReplyScalar(INFO_DATATYPE_INT32, "Identifier '%s' (INFO_DATATYPE_INT32 type, %llu size) : %d ", name, value,
                       piType, pBuffer, piSize);
}

int32_t ReplyUInt32(const char *name, uint32_t value, int32_t *piType, void *pBuffer, size_t *piSize)
{
    return ReplyScalar(INFO_DATATYPE_UINT32, "Identifier '%s' (INFO_DATATYPE_UINT32 type, %llu size) : %u ", name,
                       value, piType, pBuffer, piSize);
}

int32_t ReplyUInt64(const char *name, uint64_t value, int32_t *piType, void *pBuffer, size_t *piSize)
{
    return ReplyScalar(INFO_DATATYPE_UINT64, "Identifier '%s' (INFO_DATATYPE_UINT64 type, %llu size) : %lu ", name,
                       static_cast<unsigned long>(value), piType, pBuffer, piSize);
}

int32_t ReplySizeT(const char *name, size_t value, int32_t *piType, void *pBuffer, size_t *piSize)
{
    return ReplyScalar(INFO_DATATYPE_SIZET, "Identifier '%s' (INFO_DATATYPE_SIZET type, %llu size) : %llu ", name,
                       static_cast<unsigned long long>(value), piType, pBuffer, piSize);
}

int32_t ReplyPtr(const char *name, const void *value, int32_t *piType, void *pBuffer, size_t *piSize)
{
    return ReplyScalar(INFO_DATATYPE_PTR, "Identifier '%s' (INFO_DATATYPE_PTR type, %llu size) : %p ", name, value,
                       piType, pBuffer, piSize);
}

int32_t ReplyBool8(const char *name, bool value, int32_t *piType, void *pBuffer, size_t *piSize)
{
    // Bool8 always occupies one byte holding 1 or 0, whatever the platform size of bool.
    const uint8_t byte = value ? 1 : 0;
    bool copied = false;
    const int32_t status = ReplyBytes(INFO_DATATYPE_BOOL8, &byte, sizeof byte, piType, pBuffer, piSize, &copied);
    if (copied && TraceInfoWanted())
        TraceLine("Identifier '%s' (INFO_DATATYPE_BOOL8 type, %llu size) : %d", name,
                  static_cast<unsigned long long>(sizeof byte), static_cast<int>(byte));
    return status;
}

int32_t ReplyBuffer(const void *value, size_t size, int32_t *piType, void *pBuffer, size_t *piSize)
{
    bool copied = false;
    return ReplyBytes(INFO_DATATYPE_BUFFER, value, size, piType, pBuffer, piSize, &copied);
}

int32_t ReplyIDText(const std::string &value, char *sID, size_t *piSize)
{
    bool copied = false;
    // Passes a null type pointer, so no data type is reported for ID texts.
    return ReplyBytes(INFO_DATATYPE_STRING, value.c_str(), value.size() + 1, nullptr, sID, piSize, &copied);
}

int32_t ReplyNotImplemented(int32_t *piType, size_t *piSize)
{
    if (piType != nullptr)
        *piType = INFO_DATATYPE_UNKNOWN;
    if (piSize != nullptr)
        *piSize = 0;
    return GC_ERR_NOT_IMPLEMENTED;
}

std::string GetInfoString(IEnumerationInfo *info, int32_t iInfoCmd, bool privateCommand)
{
    if (info == nullptr)
        return {};
    // A text of 1024 bytes or more including its NUL does not fit, fails with buffer-too-small and
    // yields an empty text.
    char buffer[1024] = {};
    size_t size = sizeof buffer;
    int32_t type = INFO_DATATYPE_UNKNOWN;
    const int32_t status = privateCommand ? info->GetPrivateInfo(iInfoCmd, &type, buffer, &size)
                                          : info->GetInfo(iInfoCmd, &type, buffer, &size);
    if (status != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING || size == 0)
        return {};
    // strnlen stops at the first NUL within the buffer, so an answer without terminator is still
    // bounded.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

int32_t GetTLTypeValue(IEnumerationInfo *info)
{
    if (info == nullptr)
        return 0;
    int32_t value = 0;
    int32_t type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    // Answers not exactly four bytes are rejected, and every failure maps to 0, so a missing
    // command and a value of 0 look the same to callers.
    const int32_t status = info->GetPrivateInfo(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, &type, &value, &size);
    if (status != GC_ERR_SUCCESS || type != INFO_DATATYPE_INT32 || size != sizeof value)
        return 0;
    return value;
}
