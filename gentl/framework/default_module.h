#pragma once

#include <memory>
#include <vector>

#include "gentl/framework/default_port.h"
#include "gentl/framework/register_map.h"
#include "gentl/framework/url_info.h"

// The default module: the port part plus the register map behind the port,
// the parent and own handles and the default event registration (none).
// A derived module reaches the register map through Registers(), under the
// module lock.
template <typename T>
class CDefaultModule : public CDefaultPort<T> {
protected:
    using typename CDefaultPort<T>::ModuleLock;
    using CDefaultPort<T>::WhenOpen;

public:
    explicit CDefaultModule(void *parent) : parent_(parent) {}
    ~CDefaultModule() override { CloseModule(); }

    int32_t WritePort(uint64_t iAddress, const void *pBuffer, size_t *piSize) override
    {
        return WhenOpen([&]() -> int32_t {
            if (piSize == nullptr)
                return GC_ERR_INVALID_PARAMETER;
            registerMap_.WritePort(iAddress, pBuffer, *piSize);
            return GC_ERR_SUCCESS;
        });
    }

    int32_t ReadPort(uint64_t iAddress, void *pBuffer, size_t *piSize) override
    {
        return WhenOpen([&]() -> int32_t {
            if (piSize == nullptr)
                return GC_ERR_INVALID_PARAMETER;
            registerMap_.ReadPort(iAddress, pBuffer, *piSize);
            return GC_ERR_SUCCESS;
        });
    }

    void *GetParent() override
    {
        ModuleLock lock(*this);
        return parent_;
    }

    void *GetHandle() override
    {
        ModuleLock lock(*this);
        return handle_;
    }

    void SetHandle(void *hModule) override
    {
        ModuleLock lock(*this);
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
        return WhenOpen([] { return GC_ERR_NOT_IMPLEMENTED; });
    }

    int32_t UnregisterEvent(int32_t) override
    {
        return WhenOpen([] { return GC_ERR_NOT_IMPLEMENTED; });
    }

protected:
    // The register map behind the port; the caller holds the module lock.
    CRegisterMap &Registers() { return registerMap_; }

    // Declares the document of the port's name at `address` as one read-only
    // register and publishes its URL; nothing when the name has none.
    void DeclarePortDocument(uint64_t address)
    {
        std::vector<uint8_t> document;
        std::shared_ptr<IEnumerationInfo> urlInfo;
        if (!CreatePortUrlInfo(this->PortDocumentName(), document, urlInfo, address))
            return;
        registerMap_.DeclareRegister(address, CRegisterMap::kReadOnly, document.data(), document.size(), nullptr);
        this->AppendPortUrl(std::move(urlInfo));
    }

    void CloseModule()
    {
        ModuleLock lock(*this);
        registerMap_.Clear();
        this->ClosePort();
    }

private:
    CRegisterMap registerMap_;
    void *const parent_;
    void *handle_ = nullptr;
};
