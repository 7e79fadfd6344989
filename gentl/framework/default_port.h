#pragma once

#include <memory>
#include <mutex>

#include "gentl/framework/i_enumeration_info.h"
#include "gentl/framework/port_info.h"
#include "gentl/framework/url_info.h"
#include "gentl/gentl_api.h"

// The port part that every module shares: the module's recursive mutex, the
// open flag, the URL records and the port information. T is IPort or one of
// the module interfaces. Every port slot holds the mutex for its whole run
// and answers -1002 while the port is closed.
//
// The state is private: a derived module reaches the mutex and the open flag
// through ModuleLock and WhenOpen, and the records through the setters below.
template <typename T>
class CDefaultPort : public T {
public:
    CDefaultPort() = default;
    CDefaultPort(const CDefaultPort &) = delete;
    CDefaultPort &operator=(const CDefaultPort &) = delete;
    ~CDefaultPort() override { ClosePort(); }

    int32_t GetNumPortURLs(uint32_t *piNumURLs) override
    {
        return WhenOpen([&]() -> int32_t {
            if (piNumURLs == nullptr)
                return GC_ERR_INVALID_PARAMETER;
            *piNumURLs = static_cast<uint32_t>(urlInfos_.Count());
            return GC_ERR_SUCCESS;
        });
    }

    int32_t GetPortInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override
    {
        return WhenOpen([&]() -> int32_t {
            if (!portInfo_)
                return GC_ERR_NOT_INITIALIZED;
            return portInfo_->GetInfo(iInfoCmd, piType, pBuffer, piSize);
        });
    }

    int32_t GetPortURL(char *sURL, size_t *piSize) override
    {
        return WhenOpen([&] { return urlInfos_.GetURLList(sURL, piSize); });
    }

    int32_t GetPortURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer,
                           size_t *piSize) override
    {
        return WhenOpen([&] { return urlInfos_.GetURLInfo(iURLIndex, iInfoCmd, piType, pBuffer, piSize); });
    }

    // Makes the port information; the derived port declares its registers.
    virtual int32_t Open()
    {
        ModuleLock lock(*this);
        CreatePortInfo();
        return GC_ERR_SUCCESS;
    }

    // Makes and keeps the port information; the ID selects the document.
    virtual void CreatePortInfo()
    {
        SetPortInfo(std::make_shared<CDefaultPortInfo>(
            CDefaultPortInfo::kLittleEndian, CDefaultPortInfo::Texts{"DefaultPort", "PortModule", "Port", "OEM",
                                                                     "GenTL Producer", "1.0.0.0", "Custom", "Custom"}));
    }

    virtual int32_t Close()
    {
        ClosePort();
        return GC_ERR_SUCCESS;
    }

protected:
    // Holds the module mutex for its scope; tells whether the module is open
    // and opens it.
    class ModuleLock {
    public:
        explicit ModuleLock(CDefaultPort &port) : port_(port), lock_(port.mutex_) {}
        ModuleLock(const ModuleLock &) = delete;
        ModuleLock &operator=(const ModuleLock &) = delete;

        bool IsOpen() const { return port_.open_; }
        void MarkOpen() { port_.open_ = true; }

    private:
        CDefaultPort &port_;
        std::lock_guard<std::recursive_mutex> lock_;
    };

    // The prologue of every operation that needs the module open: runs
    // `operation` under the module mutex, or answers -1002 while closed.
    template <typename Operation>
    int32_t WhenOpen(Operation &&operation)
    {
        ModuleLock lock(*this);
        if (!lock.IsOpen())
            return GC_ERR_NOT_INITIALIZED;
        return operation();
    }

    // Releases the URL records and closes; the port information stays.
    void ClosePort()
    {
        ModuleLock lock(*this);
        urlInfos_.Clear();
        open_ = false;
    }

    void SetPortInfo(std::shared_ptr<IEnumerationInfo> portInfo)
    {
        ModuleLock lock(*this);
        portInfo_ = std::move(portInfo);
    }

    void AppendPortUrl(std::shared_ptr<IEnumerationInfo> urlInfo)
    {
        ModuleLock lock(*this);
        urlInfos_.Append(std::move(urlInfo));
    }

    // The port name that selects the port's document.
    const char *PortDocumentName() const { return portInfo_ ? portInfo_->GetID() : nullptr; }

private:
    std::recursive_mutex mutex_;
    CUrlInfoVector urlInfos_;
    bool open_ = false;
    std::shared_ptr<IEnumerationInfo> portInfo_;
};
