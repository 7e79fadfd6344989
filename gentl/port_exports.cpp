// The port exports.

#include <memory>
#include <stdexcept>

#include "gentl/export_frame.h"
#include "gentl/framework/i_port.h"
#include "gentl/framework/register_map.h"
#include "gentl/handle_table.h"

using namespace gentl;

namespace {

// The size traced by the read and write exports: the value at piSize, or -1.
int TracedSize(const size_t *piSize)
{
    return piSize != nullptr ? static_cast<int>(*piSize) : -1;
}

std::shared_ptr<IPort> FindPort(PORT_HANDLE hPort)
{
    return HandleTable::Instance().GetPort(reinterpret_cast<int64_t>(hPort));
}

bool IsBufferPort(PORT_HANDLE hPort)
{
    return IsBufferHandle(reinterpret_cast<int64_t>(hPort));
}

// Register accesses map the register map's refusals to codes of their own:
// a bad address or range -1015, a refused access -1005; anything else is
// -1001 with its details in the log.
template <typename Access>
GC_ERROR CallRegisterAccess(Access &&access) noexcept
{
    try {
        return access();
    } catch (const std::invalid_argument &error) {
        TraceStatusText(error.what());
        return SetLastErrorCode(GC_ERR_INVALID_ADDRESS);
    } catch (const std::out_of_range &error) {
        TraceStatusText(error.what());
        return SetLastErrorCode(GC_ERR_INVALID_ADDRESS);
    } catch (const CRegisterMap::access_error &error) {
        TraceStatusText(error.what());
        return SetLastErrorCode(GC_ERR_ACCESS_DENIED);
    } catch (...) {
        TraceStatusText("Unknown exception.");
    }
    return SetLastErrorCode(GC_ERR_ERROR);
}

// The checks of the single port exports (handle, required pointers, open
// system, buffer handle, lookup) and the port operation.
template <typename Guard, typename Operation>
GC_ERROR PortFrame(PORT_HANDLE hPort, bool pointerMissing, Guard guard, Operation &&operation) noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    if (hPort == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
    if (pointerMissing)
        return StatusLineAndRecord(GC_ERR_INVALID_PARAMETER);
    if (OpenSystemHandle() == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
    if (IsBufferPort(hPort))
        return StatusLineAndRecord(GC_ERR_NOT_IMPLEMENTED);
    return guard([&]() -> GC_ERROR {
        const std::shared_ptr<IPort> port = FindPort(hPort);
        if (!port)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        return ModuleStatus(operation(*port));
    });
}

template <typename Operation>
GC_ERROR PortInfoFrame(PORT_HANDLE hPort, bool pointerMissing, Operation &&operation) noexcept
{
    return PortFrame(
        hPort, pointerMissing, [](auto &&call) { return CallGuarded(call); }, std::forward<Operation>(operation));
}

template <typename Operation>
GC_ERROR RegisterAccessFrame(PORT_HANDLE hPort, bool pointerMissing, Operation &&operation) noexcept
{
    return PortFrame(
        hPort, pointerMissing, [](auto &&call) { return CallRegisterAccess(call); },
        std::forward<Operation>(operation));
}

// One register access per entry, in order, until one fails. `completed`
// counts the entries done.
template <typename Access>
GC_ERROR AccessEntries(IPort &port, PORT_REGISTER_STACK_ENTRY *entries, size_t count, size_t &completed, Access access)
{
    for (; completed < count; ++completed) {
        PORT_REGISTER_STACK_ENTRY &entry = entries[completed];
        if (entry.pBuffer == nullptr)
            return StatusLineAndRecord(GC_ERR_INVALID_PARAMETER);
        const GC_ERROR status = access(port, entry);
        if (status != GC_ERR_SUCCESS)
            return ModuleStatus(status);
    }
    return ModuleStatus(GC_ERR_SUCCESS);
}

GC_ERROR ReadStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY *pEntries, size_t *piNumEntries) noexcept
{
    // Every refusal before the entries reports that none was read.
    const auto refuse = [piNumEntries](GC_ERROR status) {
        if (piNumEntries != nullptr)
            *piNumEntries = 0;
        return status;
    };
    if (!IsLibraryInitialised())
        return refuse(StatusLineOnly(GC_ERR_NOT_INITIALIZED));
    if (IsBufferPort(hPort))
        return refuse(StatusLineAndRecord(GC_ERR_NOT_IMPLEMENTED));
    if (hPort == nullptr || OpenSystemHandle() == nullptr)
        return refuse(StatusLineAndRecord(GC_ERR_INVALID_HANDLE));
    if (pEntries == nullptr || piNumEntries == nullptr)
        return refuse(StatusLineAndRecord(GC_ERR_INVALID_PARAMETER));

    size_t completed = 0;
    const GC_ERROR status = CallRegisterAccess([&]() -> GC_ERROR {
        const std::shared_ptr<IPort> port = FindPort(hPort);
        if (!port)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        return AccessEntries(*port, pEntries, *piNumEntries, completed,
                             [](IPort &target, PORT_REGISTER_STACK_ENTRY &entry) {
                                 return target.ReadPort(entry.Address, entry.pBuffer, &entry.Size);
                             });
    });
    *piNumEntries = completed;
    return status;
}

GC_ERROR WriteStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY *pEntries, size_t *piNumEntries) noexcept
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    if (hPort == nullptr || OpenSystemHandle() == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
    if (piNumEntries == nullptr || pEntries == nullptr)
        return StatusLineAndRecord(GC_ERR_INVALID_PARAMETER);
    if (IsBufferPort(hPort))
        return StatusLineAndRecord(GC_ERR_NOT_IMPLEMENTED);

    return CallRegisterAccess([&]() -> GC_ERROR {
        const std::shared_ptr<IPort> port = FindPort(hPort);
        if (!port)
            return StatusLineAndRecord(GC_ERR_INVALID_HANDLE);
        size_t completed = 0;
        return AccessEntries(*port, pEntries, *piNumEntries, completed,
                             [](IPort &target, PORT_REGISTER_STACK_ENTRY &entry) {
                                 return target.WritePort(entry.Address, entry.pBuffer, &entry.Size);
                             });
    });
}

} // namespace

GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                       size_t *piSize) noexcept
{
    TraceEntry(Export::GCGetPortInfo, hPort, iInfoCmd, piType, pBuffer, piSize);
    return TraceExit(Export::GCGetPortInfo,
                     PortInfoFrame(hPort, piType == nullptr || piSize == nullptr,
                                   [&](IPort &port) { return port.GetPortInfo(iInfoCmd, piType, pBuffer, piSize); }));
}

GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char *sURL, size_t *piSize) noexcept
{
    TraceEntry(Export::GCGetPortURL, hPort, sURL, piSize);
    return TraceExit(Export::GCGetPortURL, PortInfoFrame(hPort, piSize == nullptr,
                                                         [&](IPort &port) { return port.GetPortURL(sURL, piSize); }));
}

GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t *piNumURLs) noexcept
{
    TraceEntry(Export::GCGetNumPortURLs, hPort, piNumURLs);
    return TraceExitWithCount(
        Export::GCGetNumPortURLs,
        PortInfoFrame(hPort, piNumURLs == nullptr, [&](IPort &port) { return port.GetNumPortURLs(piNumURLs); }),
        piNumURLs);
}

GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                          void *pBuffer, size_t *piSize) noexcept
{
    TraceEntry(Export::GCGetPortURLInfo, hPort, iURLIndex, iInfoCmd, piType, pBuffer, piSize);
    return TraceExit(Export::GCGetPortURLInfo,
                     PortInfoFrame(hPort, piType == nullptr || piSize == nullptr, [&](IPort &port) {
                         return port.GetPortURLInfo(iURLIndex, iInfoCmd, piType, pBuffer, piSize);
                     }));
}

GC_ERROR GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void *pBuffer, size_t *piSize) noexcept
{
    TraceEntry(Export::GCReadPort, hPort, iAddress, pBuffer, TracedSize(piSize));
    return TraceExit(Export::GCReadPort,
                     RegisterAccessFrame(hPort, piSize == nullptr || pBuffer == nullptr,
                                         [&](IPort &port) { return port.ReadPort(iAddress, pBuffer, piSize); }));
}

GC_ERROR GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void *pBuffer, size_t *piSize) noexcept
{
    TraceEntry(Export::GCWritePort, hPort, iAddress, pBuffer, TracedSize(piSize));
    return TraceExit(Export::GCWritePort,
                     RegisterAccessFrame(hPort, piSize == nullptr || pBuffer == nullptr,
                                         [&](IPort &port) { return port.WritePort(iAddress, pBuffer, piSize); }));
}

GC_ERROR GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY *pEntries, size_t *piNumEntries) noexcept
{
    TraceEntry(Export::GCReadPortStacked, hPort, pEntries, piNumEntries);
    return TraceExit(Export::GCReadPortStacked, ReadStacked(hPort, pEntries, piNumEntries));
}

GC_ERROR GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY *pEntries, size_t *piNumEntries) noexcept
{
    TraceEntry(Export::GCWritePortStacked, hPort, pEntries, piNumEntries);
    return TraceExit(Export::GCWritePortStacked, WriteStacked(hPort, pEntries, piNumEntries));
}
