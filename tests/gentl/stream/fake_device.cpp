#include "fake_device.h"

#include "gentl/framework/module_handles.h"
#include "gentl/framework/port_info.h"

FakeDevice::FakeDevice() : CDefaultDevice(std::make_shared<FakeStreamInfo>("Device0"), nullptr, DEVICE_ACCESS_CONTROL)
{
    ModuleListEntry<IModule> entry;
    entry.information = std::make_shared<FakeStreamInfo>("Stream0");
    streams_.push_back(std::move(entry));
}

void FakeDevice::CreatePortInfo()
{
    SetPortInfo(std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::kLittleEndian,
                                                   CDefaultPortInfo::Texts{"Veltra XELO GenTL Device Port", "TLDevice",
                                                                           "Device Port", "Veltra", "kwM3800-25xne",
                                                                           "2.1.0", "Custom", "Device Port"}));
}

int32_t FakeDevice::CreateDataStream(uint32_t index, void **phDataStream)
{
    auto stream = std::make_shared<FakeStream>(streams_[index].information->GetID(), GetHandle());
    return OpenAndEnterModule(stream, streams_[index].module, phDataStream);
}

std::shared_ptr<FakeStream> FakeDevice::Stream()
{
    ModuleLock lock(*this);
    return streams_.empty() ? nullptr : std::dynamic_pointer_cast<FakeStream>(streams_[0].module);
}
