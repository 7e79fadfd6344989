#pragma once

#include <functional>
#include <memory>

#include "gentl/framework/default_system.h"

// Makes the interface module for an interface record under the system's
// handle. The camera device supplies it; tests put fakes here.
using InterfaceFactory =
    std::function<std::shared_ptr<IInterface>(std::shared_ptr<IEnumerationInfo> interfaceInfo, void *hSystem)>;

// The factory that system modules made by CreateSystemModule use. Empty until
// one is installed: opening an interface then fails with -1001.
void SetDefaultInterfaceFactory(InterfaceFactory factory);
InterfaceFactory DefaultInterfaceFactory();

// The producer's system module: one interface, "MIPI CSI-2", whose module the
// interface factory makes.
class SystemMCM : public CDefaultSystem {
public:
    static constexpr const char *kInterfaceID = "Veltra XELO GenTL Interface Module";
    static constexpr const char *kInterfaceDisplayName = "MIPI CSI-2";
    static constexpr const char *kPortID = "Veltra XELO GenTL System Module";

    SystemMCM(std::shared_ptr<IEnumerationInfo> systemInfo, InterfaceFactory interfaceFactory);
    ~SystemMCM() override;

    // Fills the list with the producer's one interface when it is empty.
    int32_t UpdateInterfaceList(uint8_t *pbChanged, uint64_t iTimeout) override;
    void CreatePortInfo() override;
    int32_t CreateInterface(uint32_t index, void **phIface) override;

private:
    InterfaceFactory interfaceFactory_;
};

// Applies the log configuration of the environment and makes the system
// module over the transport layer information (TLOpen).
std::shared_ptr<ISystem> CreateSystemModule(std::shared_ptr<IEnumerationInfo> systemInfo);
