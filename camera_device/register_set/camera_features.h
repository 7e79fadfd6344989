#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "camera_device/acquisition/acquisition_state_machine.h"
#include "camera_device/register_set/bootstrap_block.h"
#include "camera_device/register_set/camera_control_features.h"
#include "camera_device/register_set/feature_context.h"
#include "camera_device/register_set/feature_registers.h"
#include "camera_device/register_set/image_format_features.h"
#include "camera_device/register_set/image_processing_features.h"
#include "camera_device/register_set/trigger_features.h"

class IRegister;

// The values behind the register objects of the camera register set: reads
// and writes of every register, the commands, the write locks, register
// streaming and the start-up of the camera.
class CameraFeatures final : public FeatureValueSource {
public:
    CameraFeatures(RuntimeMCM &camera, IAcquisitionStateMachine &machine, BootstrapRegisterProxy &proxy);

    FeatureRegisters &Registers() { return registers_; }
    const FeatureState &State() const { return state_; }

    // Brings every feature to its start-up value, derives the limits, valid
    // entries and flags, hands the feature map to the port and sends the
    // configuration to the camera. Fails when the platform delivers none of
    // the camera's pixel formats.
    void StartUp(IRegister &featureMap);
    // While acquisition is active, stores the camera's present exposure time,
    // gain and balance ratios as the written values of the registers whose
    // automatic function is on, limited to their ranges outside register
    // streaming. Nothing is sent to the camera.
    void RefreshAutomaticValues();

    uint16_t ReadNumber(Feature feature, int64_t &value) override;
    uint16_t WriteNumber(Feature feature, int64_t value) override;
    uint16_t ReadWide(Feature feature, uint64_t &value) override;
    uint16_t ReadText(Feature feature, const char *&text) override;
    uint16_t WriteText(Feature feature, const char *text) override;

private:
    uint16_t WriteCommand(Feature feature);
    uint16_t SendAcquisitionEvent(Feature feature);
    void WriteTLParamsLocked(int64_t value);
    void StartRegisterStreaming();
    void EndRegisterStreaming();
    void SetStreamedUnchecked(bool unchecked);
    // Sends the written values of every feature, limited by its setter.
    void ConfigurationPass(bool startUp);
    // Every write lock, lock indicator and availability from the values and
    // the acquisition state.
    void UpdateAllLocks();
    // Which commands are available: the register-streaming commands, the
    // acquisition commands and the overheat command.
    void UpdateCommandAvailability();

    void StorePresentValue(Feature feature, int64_t value);

    void ApplyStartupShape();
    void SetPlatformFormats();
    void SetPlatformSizes();
    void ApplyStartupValues();

    FeatureGroup *GroupServing(Feature feature);
    FeatureContext Context() { return {camera_, registers_, state_}; }

    RuntimeMCM &camera_;
    IAcquisitionStateMachine &machine_;
    BootstrapBlock bootstrap_;
    FeatureRegisters registers_;
    FeatureState state_;
    ImageFormatFeatures format_;
    CameraControlFeatures controls_;
    ImageProcessingFeatures processing_;
    TriggerFeatures trigger_;
    std::array<FeatureGroup *, 4> groups_;
};
