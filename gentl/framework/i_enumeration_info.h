#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// An answerable information record: the transport layer, one interface, one
// device, a port or a port URL. Replies follow the GenTL info protocol.
class IEnumerationInfo {
public:
    virtual ~IEnumerationInfo() = default;

    virtual int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) = 0;
    virtual int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) = 0;
    // NUL-terminated ID text owned by the record.
    virtual const char *GetID() = 0;
    virtual std::shared_ptr<IEnumerationInfo> Clone() const = 0;
};
