#pragma once

#include <mutex>
#include <vector>

#include "gentl/framework/default_port.h"
#include "gentl/framework/register_map.h"
#include "gentl/framework/url_info.h"

// The default module: the port part plus the register map behind the port,
// the parent and own handles and the default event registration (none).
template <typename T>
class CDefaultModule : public CDefaultPort<T> {
protected:
    using CDefaultPort<T>::mutex_;
    using CDefaultPort<T>::open_;
    using CDefaultPort<T>::urlInfos_;
    using CDefaultPort<T>::portInfo_;
    using Lock = std::lock_guard<std::recursive_mutex>;

public:
    explicit CDefaultModule(void *parent) : parent_(parent) {}
    ~CDefaultModule() override { CloseModule(); }

    int32_t WritePort(uint64_t iAddress, const void *pBuffer, size_t *piSize) override
    {
        Lock lock(mutex_);
        if (!open_)
            return GC_ERR_NOT_INITIALIZED;
        if (piSize == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        registerMap_.WritePort(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    }

    int32_t ReadPort(uint64_t iAddress, void *pBuffer, size_t *piSize) override
    {
        Lock lock(mutex_);
        if (!open_)
            return GC_ERR_NOT_INITIALIZED;
        if (piSize == nullptr)
            return GC_ERR_INVALID_PARAMETER;
        registerMap_.ReadPort(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    }

    void *GetParent() override
    {
        Lock lock(mutex_);
        return parent_;
    }

    void *GetHandle() override
    {
        Lock lock(mutex_);
        return handle_;
    }

    void SetHandle(void *hModule) override
    {
        Lock lock(mutex_);
        handle_ = hModule;
    }

    int32_t Open() override { return CDefaultPort<T>::Open(); }

    int32_t Close() override
    {
        CloseModule();
        return GC_ERR_SUCCESS;
    }

    int32_t RegisterEvent(int32_t, void **) override
    {
        Lock lock(mutex_);
        return open_ ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_NOT_INITIALIZED;
    }

    int32_t UnregisterEvent(int32_t) override
    {
        Lock lock(mutex_);
        return open_ ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_NOT_INITIALIZED;
    }

protected:
    // Declares the document of the port's name at `address` as one read-only
    // register and publishes its URL; nothing when the name has none.
    void DeclarePortDocument(uint64_t address)
    {
        std::vector<uint8_t> document;
        std::shared_ptr<IEnumerationInfo> urlInfo;
        if (!CreatePortUrlInfo(this->PortDocumentName(), document, urlInfo, address))
            return;
        registerMap_.DeclareRegister(address, CRegisterMap::kReadOnly, document.data(), document.size(), nullptr);
        urlInfos_.Append(std::move(urlInfo));
    }

    void CloseModule()
    {
        Lock lock(mutex_);
        registerMap_.Clear();
        this->ClosePort();
    }

    CRegisterMap registerMap_;
    void *parent_;
    void *handle_ = nullptr;
};
