#pragma once

#include <string>
#include <vector>

#include "gentl/gentl_api.h"

namespace consumer {

// The 57 GenTL functions of a loaded producer.
struct ProducerFunctions {
    decltype(&::GCGetInfo) GCGetInfo = nullptr;
    decltype(&::GCGetLastError) GCGetLastError = nullptr;
    decltype(&::GCInitLib) GCInitLib = nullptr;
    decltype(&::GCCloseLib) GCCloseLib = nullptr;
    decltype(&::GCReadPort) GCReadPort = nullptr;
    decltype(&::GCWritePort) GCWritePort = nullptr;
    decltype(&::GCGetPortURL) GCGetPortURL = nullptr;
    decltype(&::GCGetPortInfo) GCGetPortInfo = nullptr;
    decltype(&::GCRegisterEvent) GCRegisterEvent = nullptr;
    decltype(&::GCUnregisterEvent) GCUnregisterEvent = nullptr;
    decltype(&::EventGetData) EventGetData = nullptr;
    decltype(&::EventGetDataInfo) EventGetDataInfo = nullptr;
    decltype(&::EventGetInfo) EventGetInfo = nullptr;
    decltype(&::EventFlush) EventFlush = nullptr;
    decltype(&::EventKill) EventKill = nullptr;
    decltype(&::TLOpen) TLOpen = nullptr;
    decltype(&::TLClose) TLClose = nullptr;
    decltype(&::TLGetInfo) TLGetInfo = nullptr;
    decltype(&::TLGetNumInterfaces) TLGetNumInterfaces = nullptr;
    decltype(&::TLGetInterfaceID) TLGetInterfaceID = nullptr;
    decltype(&::TLGetInterfaceInfo) TLGetInterfaceInfo = nullptr;
    decltype(&::TLOpenInterface) TLOpenInterface = nullptr;
    decltype(&::TLUpdateInterfaceList) TLUpdateInterfaceList = nullptr;
    decltype(&::IFClose) IFClose = nullptr;
    decltype(&::IFGetInfo) IFGetInfo = nullptr;
    decltype(&::IFGetNumDevices) IFGetNumDevices = nullptr;
    decltype(&::IFGetDeviceID) IFGetDeviceID = nullptr;
    decltype(&::IFUpdateDeviceList) IFUpdateDeviceList = nullptr;
    decltype(&::IFGetDeviceInfo) IFGetDeviceInfo = nullptr;
    decltype(&::IFOpenDevice) IFOpenDevice = nullptr;
    decltype(&::IFGetParentTL) IFGetParentTL = nullptr;
    decltype(&::DevGetPort) DevGetPort = nullptr;
    decltype(&::DevGetNumDataStreams) DevGetNumDataStreams = nullptr;
    decltype(&::DevGetDataStreamID) DevGetDataStreamID = nullptr;
    decltype(&::DevOpenDataStream) DevOpenDataStream = nullptr;
    decltype(&::DevGetInfo) DevGetInfo = nullptr;
    decltype(&::DevClose) DevClose = nullptr;
    decltype(&::DevGetParentIF) DevGetParentIF = nullptr;
    decltype(&::DSAnnounceBuffer) DSAnnounceBuffer = nullptr;
    decltype(&::DSAllocAndAnnounceBuffer) DSAllocAndAnnounceBuffer = nullptr;
    decltype(&::DSFlushQueue) DSFlushQueue = nullptr;
    decltype(&::DSStartAcquisition) DSStartAcquisition = nullptr;
    decltype(&::DSStopAcquisition) DSStopAcquisition = nullptr;
    decltype(&::DSGetInfo) DSGetInfo = nullptr;
    decltype(&::DSGetBufferID) DSGetBufferID = nullptr;
    decltype(&::DSClose) DSClose = nullptr;
    decltype(&::DSRevokeBuffer) DSRevokeBuffer = nullptr;
    decltype(&::DSQueueBuffer) DSQueueBuffer = nullptr;
    decltype(&::DSGetBufferInfo) DSGetBufferInfo = nullptr;
    decltype(&::GCGetNumPortURLs) GCGetNumPortURLs = nullptr;
    decltype(&::GCGetPortURLInfo) GCGetPortURLInfo = nullptr;
    decltype(&::GCReadPortStacked) GCReadPortStacked = nullptr;
    decltype(&::GCWritePortStacked) GCWritePortStacked = nullptr;
    decltype(&::DSGetBufferChunkData) DSGetBufferChunkData = nullptr;
    decltype(&::DSGetParentDev) DSGetParentDev = nullptr;
    decltype(&::DSGetNumBufferParts) DSGetNumBufferParts = nullptr;
    decltype(&::DSGetBufferPartInfo) DSGetBufferPartInfo = nullptr;
};

// A GenTL producer (.cti) loaded with dlopen, all of its functions resolved
// by name as a consumer does. Unloads it when destroyed.
class ProducerLibrary {
public:
    // Throws std::runtime_error when the file cannot be loaded or lacks any
    // of the functions.
    explicit ProducerLibrary(const std::string &path);
    ~ProducerLibrary();
    ProducerLibrary(const ProducerLibrary &) = delete;
    ProducerLibrary &operator=(const ProducerLibrary &) = delete;

    const ProducerFunctions &functions() const { return functions_; }
    // The names resolved, one per function.
    const std::vector<std::string> &functionNames() const { return functionNames_; }
    const std::string &path() const { return path_; }

    // dlclose now; the functions must not be called afterwards.
    void unload();

private:
    template <typename Function>
    void resolve(Function &slot, const char *name);
    void resolveAll();

    std::string path_;
    void *handle_ = nullptr;
    ProducerFunctions functions_;
    std::vector<std::string> functionNames_;
    std::vector<std::string> missing_;
};

} // namespace consumer
