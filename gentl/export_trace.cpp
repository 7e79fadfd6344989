#include "gentl/export_trace.h"

#include <iterator>

namespace gentl {
namespace {

struct ExportTrace {
    Export id;
    const char *name;
    const char *parameters;
};

// Parameter lines of every export; %p arguments are the values as passed.
constexpr ExportTrace kExportTraces[] = {
    {Export::GCGetInfo, "GCGetInfo", "iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::GCGetLastError, "GCGetLastError", "piErrorCode=%p, sErrText=%p, piSize=%p"},
    {Export::GCInitLib, "GCInitLib", nullptr},
    {Export::GCCloseLib, "GCCloseLib", nullptr},
    {Export::TLOpen, "TLOpen", "phTL=%p"},
    {Export::TLClose, "TLClose", "hTL=%p"},
    {Export::TLGetInfo, "TLGetInfo", "hTL=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::TLUpdateInterfaceList, "TLUpdateInterfaceList", "hTL=%p, pbChanged=%p, iTimeout=%lu"},
    {Export::TLGetNumInterfaces, "TLGetNumInterfaces", "hTL=%p, piNumIfaces=%p"},
    {Export::TLGetInterfaceID, "TLGetInterfaceID", "hTL=%p, iIndex=%d, sID=%p, piSize=%p"},
    {Export::TLGetInterfaceInfo, "TLGetInterfaceInfo",
     "hTL=%p, sIfaceID='%s', iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::TLOpenInterface, "TLOpenInterface", "hTL=%p, phIface=%p"},
    {Export::IFClose, "IFClose", "hIface=%p"},
    {Export::IFGetInfo, "IFGetInfo", "hIface=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::IFUpdateDeviceList, "IFUpdateDeviceList", "hIface=%p, pbChanged=%p, iTimeout=%lu"},
    {Export::IFGetNumDevices, "IFGetNumDevices", "hIface=%p, piNumDevices=%p"},
    {Export::IFGetDeviceID, "IFGetDeviceID", "hIface=%p, iIndex=%d, sIDeviceID=%p, piSize=%p"},
    {Export::IFGetDeviceInfo, "IFGetDeviceInfo",
     "hIface=%p, sDeviceID='%s', iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::IFOpenDevice, "IFOpenDevice", "hIface=%p, sDeviceID='%s', iOpenFlags=%d, phDevice=%p"},
    {Export::IFGetParentTL, "IFGetParentTL", "hIface=%p, phSystem=%p"},
    {Export::DevClose, "DevClose", "hDevice=%p"},
    {Export::DevGetInfo, "DevGetInfo", "hDevice=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::DevGetNumDataStreams, "DevGetNumDataStreams", "hDevice=%p, piNumDataStreams=%p"},
    {Export::DevGetDataStreamID, "DevGetDataStreamID", "hDevice=%p, iIndex=%u, sDataStreamID=%p, piSize=%p"},
    {Export::DevGetPort, "DevGetPort", "hDevice=%p, phRemoteDevice=%p"},
    {Export::DevOpenDataStream, "DevOpenDataStream", "hDevice=%p, sDataStreamID='%s', phDataStream=%p"},
    {Export::DevGetParentIF, "DevGetParentIF", "hDevice=%p, phIface=%p"},
    {Export::DSClose, "DSClose", "hDataStream=%p"},
    {Export::DSGetInfo, "DSGetInfo", "hDataStream=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::DSAllocAndAnnounceBuffer, "DSAllocAndAnnounceBuffer",
     "hDataStream=%p, iSize=%lu, pPrivate=%p, phBuffer=%p"},
    {Export::DSAnnounceBuffer, "DSAnnounceBuffer", "hDataStream=%p, pBuffer=%p, iSize=%llu, pPrivate=%p, phBuffer=%p"},
    {Export::DSFlushQueue, "DSFlushQueue", "hDataStream=%p, iOperation=%d:%s"},
    {Export::DSGetBufferID, "DSGetBufferID", "hDataStream=%p, iIndex=%d, phBuffer=%p"},
    {Export::DSGetBufferInfo, "DSGetBufferInfo",
     "hDataStream=%p, hBuffer=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::DSQueueBuffer, "DSQueueBuffer", "hDataStream=%p, hBuffer=%p"},
    {Export::DSRevokeBuffer, "DSRevokeBuffer", "hDataStream=%p, hBuffer=%p"},
    {Export::DSStartAcquisition, "DSStartAcquisition", "hDataStream=%p, iStartFlags%d, iNumToAcquire=%lu"},
    {Export::DSStopAcquisition, "DSStopAcquisition", "hDataStream=%p, iStopFlags=%d"},
    {Export::DSGetBufferChunkData, "DSGetBufferChunkData", "hDataStream=%p, hBuffer=%p, pChunkData=%p, piNumChunks=%p"},
    {Export::DSGetParentDev, "DSGetParentDev", "hDataStream=%p, phDevice=%p"},
    {Export::DSGetNumBufferParts, "DSGetNumBufferParts", "hDataStream=%p, hBuffer=%p, piNumParts=%p"},
    {Export::DSGetBufferPartInfo, "DSGetBufferPartInfo",
     "hDataStream=%p, hBuffer=%p, iPartIndex=%d, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::GCGetPortInfo, "GCGetPortInfo", "hPort=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::GCGetPortURL, "GCGetPortURL", "hPort=%p, sURL=%p, piSize=%p"},
    {Export::GCGetNumPortURLs, "GCGetNumPortURLs", "hPort=%p, piNumURLs=%p"},
    {Export::GCGetPortURLInfo, "GCGetPortURLInfo",
     "hPort=%p, iURLIndex=%u, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::GCReadPort, "GCReadPort", "hPort=%p, iAddress=0x%lx, pBuffer=%p, iSize=%d"},
    {Export::GCWritePort, "GCWritePort", "hPort=%p, iAddress=0x%lx, pBuffer=%p, iSize=%d"},
    {Export::GCReadPortStacked, "GCReadPortStacked", "hPort=%p, pEntries=%p, piNumEntries=%p"},
    {Export::GCWritePortStacked, "GCWritePortStacked", "hPort=%p, pEntries=%p, piNumEntries=%p"},
    {Export::GCRegisterEvent, "GCRegisterEvent", "hEventSrc=%p, iEventID=%d, phEvent=%p"},
    {Export::GCUnregisterEvent, "GCUnregisterEvent", "hEventSrc=%p, iEventID=%d"},
    {Export::EventGetData, "EventGetData", "hEvent=%p, pBuffer=%p, piSize=%p, iTimeout=%lu"},
    {Export::EventGetInfo, "EventGetInfo", "hEvent=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p"},
    {Export::EventGetDataInfo, "EventGetDataInfo",
     "hEvent=%p, pInBuffer=%p, iInSize=%lu, iInfoCmd=%d, piType=%p, pOutBuffer=%p, piOutSize=%p"},
    {Export::EventFlush, "EventFlush", "hEvent=%p"},
    {Export::EventKill, "EventKill", "hEvent=%p"},
};

constexpr bool TableFollowsEnumeration()
{
    for (std::size_t i = 0; i < kExportCount; ++i) {
        if (static_cast<std::size_t>(kExportTraces[i].id) != i)
            return false;
    }
    return true;
}

static_assert(std::size(kExportTraces) == kExportCount, "one trace entry per export");
static_assert(TableFollowsEnumeration(), "trace entries in the order of Export");

const ExportTrace &TraceOf(Export id)
{
    return kExportTraces[static_cast<std::size_t>(id)];
}

} // namespace

const char *ExportName(Export id)
{
    return TraceOf(id).name;
}

const char *ParameterFormat(Export id)
{
    return TraceOf(id).parameters;
}

void TraceEntryLine(Export id)
{
    const ExportTrace &trace = TraceOf(id);
    if (trace.parameters != nullptr)
        TraceLine("--> Entry to %s:", trace.name);
    else
        TraceLine("--> Entry to %s", trace.name);
}

GC_ERROR TraceExit(Export id, GC_ERROR status)
{
    if (IsTraceEnabled(kTraceCalls, 5)) {
        TraceLine("<-- Exit from %s:", ExportName(id));
        TraceLine("Status = 0x%08x", static_cast<unsigned>(status));
    }
    return status;
}

GC_ERROR TraceExitWithCount(Export id, GC_ERROR status, const uint32_t *count)
{
    if (IsTraceEnabled(kTraceCalls, 5)) {
        TraceLine("<-- Exit from %s:", ExportName(id));
        TraceLine("Status = 0x%08x  Num=%u", static_cast<unsigned>(status), count != nullptr ? *count : 0u);
    }
    return status;
}

} // namespace gentl
