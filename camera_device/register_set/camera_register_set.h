#pragma once

#include <memory>
#include <vector>

#include "camera_device/acquisition/acquisition_state_machine.h"
#include "camera_device/register_set/camera_features.h"
#include "camera_device/registers/register_map.h"
#include "camera_device/runtime/bootstrap_register_proxy.h"
#include "camera_device/runtime/runtime_mcm.h"

// Brings the register set and the camera into their start-up state. The
// remote-device port runs SetComplete(false), PreInitialize, Initialize,
// PostInitialize, Complete and SetComplete(true) once after building the set.
class CameraInitializer {
public:
    virtual ~CameraInitializer() = default;
    virtual void Initialize() = 0;
    virtual void PostInitialize() = 0;
    virtual void Complete() = 0;
    virtual void PreInitialize() = 0;
    virtual void SetComplete(bool complete) = 0;
};

class CameraRegisterSet;

// The set's initializer: only Initialize acts, with the start-up.
class CameraInitializer_d_0 final : public CameraInitializer {
public:
    explicit CameraInitializer_d_0(CameraRegisterSet &set) : set_(set) {}
    void Initialize() override;
    void PostInitialize() override {}
    void Complete() override {}
    void PreInitialize() override {}
    void SetComplete(bool) override {}

private:
    CameraRegisterSet &set_;
};

// The camera's emulated register space: the bootstrap block at 0x0, the
// feature registers from 0x10000004 and DeviceReset at 0xFFFFFFF0, served by
// the feature map, which the start-up hands to the remote-device port.
class CameraRegisterSet {
public:
    // Throws std::runtime_error for a null facade.
    explicit CameraRegisterSet(RuntimeMCM *facade);
    CameraRegisterSet(const CameraRegisterSet &) = delete;
    CameraRegisterSet &operator=(const CameraRegisterSet &) = delete;

    CameraInitializer &Initializer() { return initializer_; }
    IRegister &FeatureMap() { return *featureMap_; }
    IRegister &BootstrapMap() { return *bootstrapMap_; }
    IAcquisitionStateMachine &StateMachine() { return machine_; }
    // The register object of one table row.
    IRegister &Register(Feature feature) { return features_.Registers().Register(feature); }

    // The periodic refresh of the values that the camera's automatic
    // functions control; see CameraFeatures::RefreshAutomaticValues.
    void trig_update() { features_.RefreshAutomaticValues(); }

private:
    friend class CameraInitializer_d_0;

    static RuntimeMCM &Checked(RuntimeMCM *facade);
    void BuildMaps();

    RuntimeMCM &facade_;
    CameraInitializer_d_0 initializer_;
    AcquisitionStateMachine_d_27 machine_;
    BootstrapRegisterProxy proxy_;
    CameraFeatures features_;
    BootstrapRegisterConfig bootstrapPolicy_;
    std::vector<RegisterMapEntry> bootstrapEntries_;
    std::unique_ptr<RegisterMap> bootstrapMap_;
    std::vector<RegisterMapEntry> featureEntries_;
    std::unique_ptr<RegisterMap> featureMap_;
};

// Builds the set over the open camera's facade; the caller owns it.
CameraRegisterSet *CreateCameraInitializer(RuntimeMCM *facade);
// Releases a set and the bootstrap-register device it holds; null does nothing.
void DeleteCameraInitializer(CameraRegisterSet *set);
