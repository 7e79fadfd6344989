/*
 * A system module that offers one fixed "Custom" interface. UpdateInterfaceList adds that
 * interface on the first call, and CreateInterface builds its module through an interface factory
 * and opens it. The factory installed for the process lives in a static, and CreateSystemModule
 * copies it into each new SystemMCM, so SetDefaultInterfaceFactory affects only systems made
 * afterwards.
 */
#include "gentl/framework/system_mcm.h"

#include <stdexcept>

#include "gentl/framework/interface_info.h"
#include "gentl/framework/module_handles.h"
#include "gentl/framework/port_info.h"
#include "gentl/framework/producer_identity.h"
#include "logging/log_configuration.h"
#include "platform/never_destroyed.h"

namespace {

constexpr const char *kInterfaceTLType = "Custom";
// "Custom" in the InterfaceType enumeration of the interface document.
constexpr int32_t kInterfaceTLTypeValue = 5;

InterfaceFactory &InstalledInterfaceFactory()
{
    static platform::NeverDestroyed<InterfaceFactory> factory;
    return factory.get();
}

} // namespace

void SetDefaultInterfaceFactory(InterfaceFactory factory)
{
    InstalledInterfaceFactory() = std::move(factory);
}

InterfaceFactory DefaultInterfaceFactory()
{
    return InstalledInterfaceFactory();
}

SystemMCM::SystemMCM(std::shared_ptr<IEnumerationInfo> systemInfo, InterfaceFactory interfaceFactory)
    : CDefaultSystem(std::move(systemInfo)), interfaceFactory_(std::move(interfaceFactory))
{
}

SystemMCM::~SystemMCM()
{
    interfaceFactory_ = nullptr;
}

int32_t SystemMCM::UpdateInterfaceList(uint8_t *pbChanged, uint64_t)
{
    return WhenOpen([&] {
        // Only the call that finds the list empty reports a change; every later call reports 0 and
        // leaves the list as it is. The timeout argument is ignored.
        const bool wasEmpty = interfaces_.empty();
        if (pbChanged != nullptr)
            *pbChanged = wasEmpty ? 1 : 0;
        if (!wasEmpty)
            return GC_ERR_SUCCESS;

        auto information = std::make_shared<CDefaultInterfaceInfo>(kInterfaceID, kInterfaceTLType,
                                                                   kInterfaceDisplayName, kInterfaceTLTypeValue);
        const size_t index = FindModuleListEntry(interfaces_, information->GetID());
        if (index == kModuleListEntryNotFound) {
            ModuleListEntry<IInterface> entry;
            entry.information = std::move(information);
            entry.added = true;
            interfaces_.push_back(std::move(entry));
        } else {
            interfaces_[index].foundAgain = true;
        }
        // The selector is clamped after the entry is added, so it stays inside the new list.
        ClampInterfaceSelector();
        return GC_ERR_SUCCESS;
    });
}

void SystemMCM::CreatePortInfo()
{
    // The port's registers hold their values in little-endian order.
    const ProducerIdentity &identity = InstalledProducerIdentity();
    SetPortInfo(std::make_shared<CDefaultPortInfo>(
        CDefaultPortInfo::kLittleEndian,
        CDefaultPortInfo::Texts{kPortID, "TLSystem", "TLPort", identity.vendor, identity.model, identity.version,
                                kSystemTLType, identity.displayName}));
}

int32_t SystemMCM::CreateInterface(uint32_t index, void **phIface)
{
    // The module lock is held across the factory call and the open, so the entry cannot change
    // while the module is built.
    ModuleLock lock(*this);
    // An out-of-range index or a factory that returns null throws instead of returning a GenTL
    // error code.
    if (index >= interfaces_.size())
        throw std::out_of_range("Interface index out of range.");
    ModuleListEntry<IInterface> &entry = interfaces_[index];
    // The factory gets the interface's information and this system's handle as its parent.
    std::shared_ptr<IInterface> module = interfaceFactory_(entry.information, GetHandle());
    if (!module)
        throw std::runtime_error("The interface factory made no interface module.");
    return OpenAndEnterModule(module, entry.module, phIface);
}

std::shared_ptr<ISystem> CreateSystemModule(std::shared_ptr<IEnumerationInfo> systemInfo)
{
    // Logging is configured from the environment every time a system module is created.
    GenTLProducer::ConfigureLoggingFromEnvironment();
    return std::make_shared<SystemMCM>(std::move(systemInfo), DefaultInterfaceFactory());
}
