// The device exports.

#include <memory>
#include <string>
#include <utility>

#include "gentl/framework/i_device.h"
#include "gentl/framework/i_interface.h"
#include "gentl/module_export.h"

using namespace gentl;

namespace {

template <typename Operation>
GC_ERROR DeviceFrame(DEV_HANDLE hDevice, GC_ERROR refusal, Operation &&operation) noexcept
{
    return ModuleFrame(hDevice, refusal, LookupDevice, std::forward<Operation>(operation));
}

// An operation of the parent interface on the device's entry in its list.
template <typename Operation>
GC_ERROR ThroughInterface(IDevice &device, Operation &&operation)
{
    const std::shared_ptr<IInterface> interface = LookupInterface(device.GetParent());
    if (!interface)
        return GC_ERR_INVALID_HANDLE;
    return operation(*interface, device.GetID());
}

} // namespace

GC_ERROR DevClose(DEV_HANDLE hDevice) noexcept
{
    TraceEntry(Export::DevClose, hDevice);
    return TraceExit(Export::DevClose, DeviceFrame(hDevice, GC_ERR_SUCCESS, [](IDevice &device) {
                         return ThroughInterface(device, [](IInterface &interface, const std::string &id) {
                             return interface.CloseDevice(id.c_str());
                         });
                     }));
}

GC_ERROR DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                    size_t *piSize) noexcept
{
    TraceEntry(Export::DevGetInfo, hDevice, iInfoCmd, piType, pBuffer, piSize);
    return TraceExit(Export::DevGetInfo, DeviceFrame(hDevice, RequirePointers(piType, piSize), [&](IDevice &device) {
                         return ThroughInterface(device, [&](IInterface &interface, const std::string &id) {
                             return interface.GetDeviceInfo(id.c_str(), iInfoCmd, piType, pBuffer, piSize);
                         });
                     }));
}

GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t *piNumDataStreams) noexcept
{
    TraceEntry(Export::DevGetNumDataStreams, hDevice, piNumDataStreams);
    return TraceExitWithCount(Export::DevGetNumDataStreams,
                              DeviceFrame(hDevice, RequirePointers(piNumDataStreams),
                                          [&](IDevice &device) { return device.GetNumDataStreams(piNumDataStreams); }),
                              piNumDataStreams);
}

GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char *sDataStreamID, size_t *piSize) noexcept
{
    TraceEntry(Export::DevGetDataStreamID, hDevice, iIndex, sDataStreamID, piSize);
    return TraceExit(Export::DevGetDataStreamID, DeviceFrame(hDevice, RequirePointers(piSize), [&](IDevice &device) {
                         return device.GetDataStreamID(iIndex, sDataStreamID, piSize);
                     }));
}

GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE *phRemoteDevice) noexcept
{
    TraceEntry(Export::DevGetPort, hDevice, phRemoteDevice);
    return TraceExit(Export::DevGetPort, DeviceFrame(hDevice, RequirePointers(phRemoteDevice),
                                                     [&](IDevice &device) { return device.GetPort(phRemoteDevice); }));
}

GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char *sDataStreamID, DS_HANDLE *phDataStream) noexcept
{
    TraceEntry(Export::DevOpenDataStream, hDevice, TracedId(sDataStreamID), phDataStream);
    return TraceExit(Export::DevOpenDataStream,
                     DeviceFrame(hDevice, RequirePointers(sDataStreamID, phDataStream),
                                 [&](IDevice &device) { return device.OpenDataStream(sDataStreamID, phDataStream); }));
}

GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE *phIface) noexcept
{
    TraceEntry(Export::DevGetParentIF, hDevice, phIface);
    return TraceExit(Export::DevGetParentIF, DeviceFrame(hDevice, RequirePointers(phIface), [&](IDevice &device) {
                         *phIface = device.GetParent();
                         return GC_ERR_SUCCESS;
                     }));
}
