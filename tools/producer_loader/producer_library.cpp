#include "tools/producer_loader/producer_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace consumer {

ProducerLibrary::ProducerLibrary(const std::string &path) : path_(path)
{
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *error = ::dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (error != nullptr ? error : "unknown error"));
    }
    resolveAll();
    if (!missing_.empty()) {
        std::string names;
        for (const std::string &name : missing_)
            names += " " + name;
        unload();
        throw std::runtime_error(path + " lacks GenTL functions:" + names);
    }
}

ProducerLibrary::~ProducerLibrary()
{
    unload();
}

void ProducerLibrary::unload()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
    functions_ = ProducerFunctions{};
}

template <typename Function>
void ProducerLibrary::resolve(Function &slot, const char *name)
{
    slot = reinterpret_cast<Function>(::dlsym(handle_, name));
    functionNames_.push_back(name);
    if (slot == nullptr)
        missing_.push_back(name);
}

void ProducerLibrary::resolveAll()
{
#define RESOLVE_GENTL_FUNCTION(name) resolve(functions_.name, #name)
    RESOLVE_GENTL_FUNCTION(GCGetInfo);
    RESOLVE_GENTL_FUNCTION(GCGetLastError);
    RESOLVE_GENTL_FUNCTION(GCInitLib);
    RESOLVE_GENTL_FUNCTION(GCCloseLib);
    RESOLVE_GENTL_FUNCTION(GCReadPort);
    RESOLVE_GENTL_FUNCTION(GCWritePort);
    RESOLVE_GENTL_FUNCTION(GCGetPortURL);
    RESOLVE_GENTL_FUNCTION(GCGetPortInfo);
    RESOLVE_GENTL_FUNCTION(GCRegisterEvent);
    RESOLVE_GENTL_FUNCTION(GCUnregisterEvent);
    RESOLVE_GENTL_FUNCTION(EventGetData);
    RESOLVE_GENTL_FUNCTION(EventGetDataInfo);
    RESOLVE_GENTL_FUNCTION(EventGetInfo);
    RESOLVE_GENTL_FUNCTION(EventFlush);
    RESOLVE_GENTL_FUNCTION(EventKill);
    RESOLVE_GENTL_FUNCTION(TLOpen);
    RESOLVE_GENTL_FUNCTION(TLClose);
    RESOLVE_GENTL_FUNCTION(TLGetInfo);
    RESOLVE_GENTL_FUNCTION(TLGetNumInterfaces);
    RESOLVE_GENTL_FUNCTION(TLGetInterfaceID);
    RESOLVE_GENTL_FUNCTION(TLGetInterfaceInfo);
    RESOLVE_GENTL_FUNCTION(TLOpenInterface);
    RESOLVE_GENTL_FUNCTION(TLUpdateInterfaceList);
    RESOLVE_GENTL_FUNCTION(IFClose);
    RESOLVE_GENTL_FUNCTION(IFGetInfo);
    RESOLVE_GENTL_FUNCTION(IFGetNumDevices);
    RESOLVE_GENTL_FUNCTION(IFGetDeviceID);
    RESOLVE_GENTL_FUNCTION(IFUpdateDeviceList);
    RESOLVE_GENTL_FUNCTION(IFGetDeviceInfo);
    RESOLVE_GENTL_FUNCTION(IFOpenDevice);
    RESOLVE_GENTL_FUNCTION(IFGetParentTL);
    RESOLVE_GENTL_FUNCTION(DevGetPort);
    RESOLVE_GENTL_FUNCTION(DevGetNumDataStreams);
    RESOLVE_GENTL_FUNCTION(DevGetDataStreamID);
    RESOLVE_GENTL_FUNCTION(DevOpenDataStream);
    RESOLVE_GENTL_FUNCTION(DevGetInfo);
    RESOLVE_GENTL_FUNCTION(DevClose);
    RESOLVE_GENTL_FUNCTION(DevGetParentIF);
    RESOLVE_GENTL_FUNCTION(DSAnnounceBuffer);
    RESOLVE_GENTL_FUNCTION(DSAllocAndAnnounceBuffer);
    RESOLVE_GENTL_FUNCTION(DSFlushQueue);
    RESOLVE_GENTL_FUNCTION(DSStartAcquisition);
    RESOLVE_GENTL_FUNCTION(DSStopAcquisition);
    RESOLVE_GENTL_FUNCTION(DSGetInfo);
    RESOLVE_GENTL_FUNCTION(DSGetBufferID);
    RESOLVE_GENTL_FUNCTION(DSClose);
    RESOLVE_GENTL_FUNCTION(DSRevokeBuffer);
    RESOLVE_GENTL_FUNCTION(DSQueueBuffer);
    RESOLVE_GENTL_FUNCTION(DSGetBufferInfo);
    RESOLVE_GENTL_FUNCTION(GCGetNumPortURLs);
    RESOLVE_GENTL_FUNCTION(GCGetPortURLInfo);
    RESOLVE_GENTL_FUNCTION(GCReadPortStacked);
    RESOLVE_GENTL_FUNCTION(GCWritePortStacked);
    RESOLVE_GENTL_FUNCTION(DSGetBufferChunkData);
    RESOLVE_GENTL_FUNCTION(DSGetParentDev);
    RESOLVE_GENTL_FUNCTION(DSGetNumBufferParts);
    RESOLVE_GENTL_FUNCTION(DSGetBufferPartInfo);
#undef RESOLVE_GENTL_FUNCTION
}

} // namespace consumer
