// The device exports.

#include <memory>

#include "gentl/export_frame.h"
#include "gentl/framework/i_device.h"
#include "gentl/handle_table.h"

using namespace gentl;

GC_ERROR DevClose(DEV_HANDLE hDevice)
{
    return NotImplemented(Export::DevClose, hDevice);
}

GC_ERROR DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                    size_t* piSize)
{
    return NotImplemented(Export::DevGetInfo, hDevice, iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams)
{
    return NotImplementedCount(Export::DevGetNumDataStreams, piNumDataStreams, hDevice, piNumDataStreams);
}

GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID, size_t* piSize)
{
    return NotImplemented(Export::DevGetDataStreamID, hDevice, iIndex, sDataStreamID, piSize);
}

GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice)
{
    return NotImplemented(Export::DevGetPort, hDevice, phRemoteDevice);
}

GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream)
{
    TraceEntry(Export::DevOpenDataStream, hDevice, TracedId(sDataStreamID), phDataStream);
    const auto open = [&]() -> GC_ERROR {
        if (!IsLibraryInitialised())
            return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
        if (OpenSystemHandle() == nullptr || hDevice == nullptr)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        if (sDataStreamID == nullptr || phDataStream == nullptr)
            return StatusLineAndRecord(GC_ERR_INVALID_PARAMETER);
        return CallGuarded([&]() -> GC_ERROR {
            const auto device = std::dynamic_pointer_cast<IDevice>(
                HandleTable::Instance().GetModule(reinterpret_cast<int64_t>(hDevice)));
            if (!device)
                return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
            return ModuleStatus(device->OpenDataStream(sDataStreamID, phDataStream));
        });
    };
    return TraceExit(Export::DevOpenDataStream, open());
}

GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface)
{
    return NotImplemented(Export::DevGetParentIF, hDevice, phIface);
}
