#pragma once

#include <cstdint>
#include <stdexcept>

#include "capture/camera_module_interface.h"

class RuntimeMCM;

// Whether the camera is acquiring: Idle, Active, or Overheated for good. The
// AcquisitionStart, AcquisitionStop and overheat command registers send its
// events; the register set derives its write locks from the state. The
// machine takes no lock: the remote-device port's mutex serialises it.

enum AcquisitionStateId : uint32_t {
    kAcquisitionIdle = 0,
    kAcquisitionActive = 1,
    kAcquisitionOverheated = 2,
};

// Thrown by Start once the camera has overheated: acquisition cannot be
// started again until the port is opened anew. The command register turns
// it into a refusal of the write.
class AcquisitionRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IAcquisitionStateMachine {
public:
    virtual ~IAcquisitionStateMachine() = default;

    virtual uint32_t GetState() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Overheat() = 0;

    // Hooks the states call: the id of the state just entered, acquisition
    // started, acquisition ended by an overheat.
    virtual void OnStateValueChanged(const uint32_t *stateId) = 0;
    virtual void OnStarted() = 0;
    virtual void OnOverheated() = 0;
};

class AcquisitionStateMachine;

// One state. An event a state ignores does nothing at all. The current state
// changes only after the camera module's call returned, so a throwing module
// leaves the machine where it was.
class AcquisitionBaseState {
public:
    explicit AcquisitionBaseState(ICameraModule &cameraModule) : cameraModule_(cameraModule) {}
    virtual ~AcquisitionBaseState() = default;
    AcquisitionBaseState(const AcquisitionBaseState &) = delete;
    AcquisitionBaseState &operator=(const AcquisitionBaseState &) = delete;

    virtual uint32_t GetId() const = 0;
    virtual void Start(AcquisitionStateMachine &) {}
    virtual void Stop(AcquisitionStateMachine &) {}
    virtual void Overheat(AcquisitionStateMachine &) {}

protected:
    ICameraModule &CameraModule() const { return cameraModule_; }

private:
    ICameraModule &cameraModule_;
};

class AcquisitionStateIdle final : public AcquisitionBaseState {
public:
    using AcquisitionBaseState::AcquisitionBaseState;
    uint32_t GetId() const override { return kAcquisitionIdle; }
    void Start(AcquisitionStateMachine &machine) override;
};

class AcquisitionStateActive final : public AcquisitionBaseState {
public:
    using AcquisitionBaseState::AcquisitionBaseState;
    uint32_t GetId() const override { return kAcquisitionActive; }
    void Stop(AcquisitionStateMachine &machine) override;
    void Overheat(AcquisitionStateMachine &machine) override;
};

class AcquisitionStateOverheated final : public AcquisitionBaseState {
public:
    using AcquisitionBaseState::AcquisitionBaseState;
    uint32_t GetId() const override { return kAcquisitionOverheated; }
    void Start(AcquisitionStateMachine &machine) override;
};

// The machine with its three states; Idle after construction. The hooks are
// left to the derived machine.
class AcquisitionStateMachine : public IAcquisitionStateMachine {
public:
    explicit AcquisitionStateMachine(ICameraModule &cameraModule);
    // The camera module of the facade's camera; throws std::runtime_error
    // for a null facade or a camera without a module.
    explicit AcquisitionStateMachine(RuntimeMCM *runtime);

    uint32_t GetState() override { return current_->GetId(); }
    void Start() override { current_->Start(*this); }
    void Stop() override { current_->Stop(*this); }
    void Overheat() override { current_->Overheat(*this); }

private:
    friend class AcquisitionStateIdle;
    friend class AcquisitionStateActive;
    friend class AcquisitionStateOverheated;

    // Makes `state` current and tells the hook its id.
    void Enter(AcquisitionBaseState &state);

    AcquisitionStateIdle idle_;
    AcquisitionStateActive active_;
    AcquisitionStateOverheated overheated_;
    AcquisitionBaseState *current_;
};

// The register set's machine: it observes the machine only through GetState
// after each event, so the hooks do nothing.
class AcquisitionStateMachine_d_27 final : public AcquisitionStateMachine {
public:
    using AcquisitionStateMachine::AcquisitionStateMachine;

    void OnStateValueChanged(const uint32_t *) override {}
    void OnStarted() override {}
    void OnOverheated() override {}
};
