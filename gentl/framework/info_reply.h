#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IEnumerationInfo;

// Private information command of every module record: the module's TL type
// as the value of the TLType (InterfaceType, DeviceType) enumeration of the
// module documents.
constexpr int32_t MODULE_PRIVATE_INFO_TL_TYPE_VALUE = 30000;

// The GenTL info reply protocol shared by every information query of the
// producer. `name` is the command's GenTL name, used by the call trace.
//
// - null buffer: *piSize := size of the value, 0;
// - *piSize smaller than the value: -1016, *piSize unchanged, nothing copied;
// - otherwise the value is copied, *piSize := its size, 0.
// The data type is stored in every case.
int32_t ReplyString(const char *name, const std::string &value, int32_t *piType, void *pBuffer, size_t *piSize);
int32_t ReplyInt32(const char *name, int32_t value, int32_t *piType, void *pBuffer, size_t *piSize);
int32_t ReplyUInt32(const char *name, uint32_t value, int32_t *piType, void *pBuffer, size_t *piSize);
int32_t ReplyUInt64(const char *name, uint64_t value, int32_t *piType, void *pBuffer, size_t *piSize);
int32_t ReplySizeT(const char *name, size_t value, int32_t *piType, void *pBuffer, size_t *piSize);
int32_t ReplyPtr(const char *name, const void *value, int32_t *piType, void *pBuffer, size_t *piSize);
int32_t ReplyBool8(const char *name, bool value, int32_t *piType, void *pBuffer, size_t *piSize);
// `size` raw bytes as INFO_DATATYPE_BUFFER, without trace.
int32_t ReplyBuffer(const void *value, size_t size, int32_t *piType, void *pBuffer, size_t *piSize);
// An ID text under the same size protocol, without data type and trace (the
// ID queries of the system, interface and device modules).
int32_t ReplyIDText(const std::string &value, char *sID, size_t *piSize);
// An unknown command: type 0, size 0, -1003.
int32_t ReplyNotImplemented(int32_t *piType, size_t *piSize);

// The text an information object answers for a command, or an empty text
// when it has none (null object, failure, another data type).
std::string GetInfoString(IEnumerationInfo *info, int32_t iInfoCmd, bool privateCommand);

// The record's MODULE_PRIVATE_INFO_TL_TYPE_VALUE, or 0 when it has none.
int32_t GetTLTypeValue(IEnumerationInfo *info);
