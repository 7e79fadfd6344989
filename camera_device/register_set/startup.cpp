#include <functional>
#include <stdexcept>
#include <vector>

#include "camera_device/register_set/camera_features.h"
#include "camera_device/registers/register_map.h"
#include "logging/device_log.h"

namespace {

void ForEachRow(const std::function<void(const RegisterSpec &)> &action)
{
    const RegisterSpec *table = RegisterTable();
    for (std::size_t i = kBootstrapRegisterCount; i < kFeatureCount; ++i)
        action(table[i]);
}

bool IsNumeric(const RegisterSpec &spec)
{
    return spec.kind == RegisterKind::NumericRWUnsigned || spec.kind == RegisterKind::NumericRWSigned;
}

} // namespace

void CameraFeatures::StartUp(IRegister &featureMap)
{
    ApplyStartupShape();
    SetPlatformFormats();
    ApplyStartupValues();
    SetPlatformSizes();
    machine_.Overheat();
    state_.acquisitionActive = machine_.GetState() == kAcquisitionActive;
    camera_.GetCtrlRegisterHandler()->SetRegisterHandler(&featureMap);
    UpdateAllLocks();
    ConfigurationPass(true);
}

void CameraFeatures::ApplyStartupShape()
{
    const RegisterSpec *table = RegisterTable();
    for (std::size_t i = 0; i < kFeatureCount; ++i) {
        const RegisterSpec &spec = table[i];
        registers_.SetFlag(spec.feature, RegisterFlag::ValueOnly, (spec.shape & RegisterShape::ValueOnly) != 0);
        registers_.SetFlag(spec.feature, RegisterFlag::WriteOnly, (spec.shape & RegisterShape::WriteOnly) != 0);
        registers_.SetFlag(spec.feature, RegisterFlag::Available, (spec.shape & RegisterShape::Hidden) == 0);
        registers_.SetTextLength(spec.feature, spec.textLength);
        if (IsNumeric(spec) && BootstrapBlock::Holds(spec.feature))
            registers_.SetLimits(spec.feature, {spec.minimum, spec.maximum, spec.increment});
    }
    state_.registerStreaming = false;
}

// The platform's answer for the known formats. Without a format that both
// the camera and the platform deliver the camera cannot stream at all.
void CameraFeatures::SetPlatformFormats()
{
    std::vector<uint32_t> codes;
    std::vector<bool> cameraSupports;
    ImageFormatFeatures::KnownFormats(codes, cameraSupports);
    std::vector<bool> deliverable(codes.size(), false);
    camera_.GetPipelineAgent()->FilterPixelFormats(cameraSupports, codes, deliverable);
    format_.SetDeliverableFormats(deliverable);
    if (format_.AnyDeliverableFormat())
        return;
    const GenTLProducer::DeviceLog log(GenTLProducer::CoreLogger, camera_.GetDevicePath());
    log(GenTLProducer::LogLevel::Error,
        [](std::ostream &out) { out << "the platform delivers none of the camera's pixel formats"; });
    throw std::runtime_error("The capture platform delivers none of the camera's pixel formats");
}

void CameraFeatures::SetPlatformSizes()
{
    const RegisterSpec &width = SpecOf(Feature::Width);
    const RegisterSpec &height = SpecOf(Feature::Height);
    const SizeConstraints camera{static_cast<uint32_t>(width.minimum),   static_cast<uint32_t>(width.maximum),
                                 static_cast<uint32_t>(width.increment), static_cast<uint32_t>(height.minimum),
                                 static_cast<uint32_t>(height.maximum),  static_cast<uint32_t>(height.increment)};
    const SizeConstraints platform = camera_.GetPipelineAgent()->GetSizeConstraints(camera);
    registers_.SetLimits(Feature::Width, {platform.minWidth, platform.maxWidth, platform.widthIncrement});
    registers_.SetLimits(Feature::Height, {platform.minHeight, platform.maxHeight, platform.heightIncrement});
    state_.SetCurrent(Feature::WidthMax, platform.maxWidth);
    state_.SetCurrent(Feature::HeightMax, platform.maxHeight);
}

void CameraFeatures::ApplyStartupValues()
{
    ForEachRow([this](const RegisterSpec &spec) {
        if (IsNumeric(spec))
            registers_.SetLimits(spec.feature, {spec.minimum, spec.maximum, spec.increment});
        if (spec.kind == RegisterKind::EnumRW && spec.feature != Feature::PixelFormat)
            registers_.SetValidEntries(spec.feature, spec.validEntries);
        state_.Commit(spec.feature, spec.startupValue);
        state_.SetApplied(spec.feature, spec.startupValue);
    });
    state_.SetCurrent(Feature::PixelDynamicRangeMax, 255);
}

void CameraFeatures::ConfigurationPass(bool startUp)
{
    format_.ConfigureGeometry(startUp);
    controls_.Configure();
    processing_.Configure();
    format_.ConfigurePayload();
    trigger_.Configure();
    UpdateAllLocks();
}
