// The port exports.

#include "gentl/export_frame.h"

using namespace gentl;

namespace {

// The size traced by the read and write exports: the value at piSize, or -1.
int TracedSize(const size_t* piSize)
{
    return piSize != nullptr ? static_cast<int>(*piSize) : -1;
}

} // namespace

GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                       size_t* piSize)
{
    return NotImplemented(Export::GCGetPortInfo, hPort, iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize)
{
    return NotImplemented(Export::GCGetPortURL, hPort, sURL, piSize);
}

GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs)
{
    return NotImplementedCount(Export::GCGetNumPortURLs, piNumURLs, hPort, piNumURLs);
}

GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                          void* pBuffer, size_t* piSize)
{
    return NotImplemented(Export::GCGetPortURLInfo, hPort, iURLIndex, iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize)
{
    return NotImplemented(Export::GCReadPort, hPort, iAddress, pBuffer, TracedSize(piSize));
}

GC_ERROR GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize)
{
    return NotImplemented(Export::GCWritePort, hPort, iAddress, pBuffer, TracedSize(piSize));
}

GC_ERROR GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries)
{
    return NotImplemented(Export::GCReadPortStacked, hPort, pEntries, piNumEntries);
}

GC_ERROR GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries)
{
    return NotImplemented(Export::GCWritePortStacked, hPort, pEntries, piNumEntries);
}
