#include "camera_device/acquisition/acquisition_state_machine.h"

#include "camera_device/runtime/runtime_mcm.h"

namespace {

ICameraModule &CameraModuleOf(RuntimeMCM *runtime)
{
    if (runtime == nullptr)
        throw std::runtime_error("runtimeMCM is nullptr");
    ICameraModule *module = runtime->GetCameraModule();
    if (module == nullptr)
        throw std::runtime_error("The camera of " + runtime->GetDevicePath() + " has no camera module");
    return *module;
}

} // namespace

void AcquisitionStateIdle::Start(AcquisitionStateMachine &machine)
{
    CameraModule().AcquisitionStart();
    machine.OnStarted();
    machine.Enter(machine.active_);
}

void AcquisitionStateActive::Stop(AcquisitionStateMachine &machine)
{
    CameraModule().AcquisitionStop();
    machine.Enter(machine.idle_);
}

// An overheat ends acquisition for good; the ISP stops streaming with it, so
// that nothing streams while every acquisition lock is lifted.
void AcquisitionStateActive::Overheat(AcquisitionStateMachine &machine)
{
    CameraModule().AcquisitionStop();
    machine.OnOverheated();
    machine.Enter(machine.overheated_);
}

void AcquisitionStateOverheated::Start(AcquisitionStateMachine &)
{
    throw AcquisitionRefused("Acquisition cannot start: the camera has overheated");
}

AcquisitionStateMachine::AcquisitionStateMachine(ICameraModule &cameraModule)
    : idle_(cameraModule), active_(cameraModule), overheated_(cameraModule), current_(&idle_)
{
}

AcquisitionStateMachine::AcquisitionStateMachine(RuntimeMCM *runtime) : AcquisitionStateMachine(CameraModuleOf(runtime))
{
}

void AcquisitionStateMachine::Enter(AcquisitionBaseState &state)
{
    const uint32_t id = state.GetId();
    OnStateValueChanged(&id);
    current_ = &state;
}
