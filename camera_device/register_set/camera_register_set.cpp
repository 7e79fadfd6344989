#include "camera_device/register_set/camera_register_set.h"

#include <stdexcept>

void CameraInitializer_d_0::Initialize()
{
    set_.features_.StartUp(*set_.featureMap_);
}

RuntimeMCM &CameraRegisterSet::Checked(RuntimeMCM *facade)
{
    if (facade == nullptr)
        throw std::runtime_error("runtimeMCM is nullptr");
    return *facade;
}

CameraRegisterSet::CameraRegisterSet(RuntimeMCM *facade)
    : facade_(Checked(facade)), initializer_(*this), machine_(facade), proxy_(facade),
      features_(facade_, machine_, proxy_)
{
    BuildMaps();
}

void CameraRegisterSet::BuildMaps()
{
    const RegisterSpec *table = RegisterTable();
    FeatureRegisters &registers = features_.Registers();
    for (std::size_t i = 0; i < kBootstrapRegisterCount; ++i)
        bootstrapEntries_.push_back({table[i].address, &registers.Register(table[i].feature)});
    bootstrapMap_ = std::make_unique<RegisterMap>(kBootstrapMapLength, bootstrapEntries_.data(),
                                                  static_cast<uint32_t>(bootstrapEntries_.size()), &bootstrapPolicy_);

    featureEntries_.push_back({0, bootstrapMap_.get()});
    for (std::size_t i = kBootstrapRegisterCount; i < kFeatureCount; ++i)
        featureEntries_.push_back({table[i].address, &registers.Register(table[i].feature)});
    featureMap_ = std::make_unique<RegisterMap>(kFeatureMapLength, featureEntries_.data(),
                                                static_cast<uint32_t>(featureEntries_.size()));
}

CameraRegisterSet *CreateCameraInitializer(RuntimeMCM *facade)
{
    return new CameraRegisterSet(facade);
}

void DeleteCameraInitializer(CameraRegisterSet *set)
{
    delete set;
}
