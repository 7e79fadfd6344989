#include "camera_module/camera_module_ap1302.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "camera_mcu/abrm_device.h"
#include "camera_module/camera_module_log.h"
#include "camera_module/firmware/isp_firmware.h"
#include "camera_module/yuv420_image_processing.h"
#include "capture/feature_not_implemented.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::Hex;
using camera_module_log::LoggerLevel;

constexpr std::uint16_t IspI2cAddress = 0x3C;

// STALL_MODE the module drives the stall handshake with.
constexpr std::int32_t StallModeOfTheModule = 1;
// Start-up values of the AE and PREVIEW context registers.
constexpr std::int32_t AeCtrlAutoExposureAndGain = 0x020C;
constexpr double PreviewMaxFps = 60.0;
constexpr std::int32_t PreviewHostInterfaceControl = 0x0014;
constexpr std::int32_t PreviewContext = 0;
constexpr std::int32_t PreviewSensorMode = 0;
// The sensor size the ISP reports for the supported camera.
constexpr std::uint32_t ExpectedSensorWidth = 4208;
constexpr std::uint32_t ExpectedSensorHeight = 3120;
constexpr std::uint32_t MaxLaneCount = 4;

std::shared_ptr<AP1302ImageProcessing> makeImageProcessing(bool convertYuv420)
{
    std::unique_ptr<IImageProcessing> nv12Step;
    if (convertYuv420)
        nv12Step = std::make_unique<Yuv420ImageProcessing>();
    else
        nv12Step = std::make_unique<CopyProcessing>();
    return std::make_shared<AP1302ImageProcessing>(std::make_unique<CopyProcessing>(), std::move(nv12Step));
}

std::unique_ptr<ITriggerFeature> makeTriggerFeature(const CameraModuleOptions &options, IspSensor &isp)
{
    std::unique_ptr<ITriggerFeature> feature = options.triggerFeatureFactory(isp);
    if (!feature)
        throw std::invalid_argument("The trigger feature factory made no trigger feature");
    return feature;
}

} // namespace

CameraModuleAP1302::CameraModuleAP1302(std::shared_ptr<mcm::McmDevice> device, const mcm::CsiConfiguration &csi,
                                       const CameraModuleOptions &options, WaitClock &clock)
    : DeviceLogging(options.device), mcmDevice_(std::move(device)),
      isp_(std::make_unique<IspSensor>(mcmDevice_->createBusDevice(IspI2cAddress))), whiteBalance_(*isp_),
      imageProcessing_(makeImageProcessing(options.convertYuv420)), triggerFeature_(makeTriggerFeature(options, *isp_)),
      focusFeature_(options.withFocusFeature ? std::make_unique<FocusFeature>(*isp_, options.device) : nullptr),
      csiConfiguration_(csi), syntheticImageUpload_(options.syntheticImageUpload), clock_(clock),
      stallControl_(*isp_, clock_, options.device)
{
    CollectFeatures();
}

// A test pattern still on is switched off; a failure of that is logged,
// never thrown out of the destructor.
CameraModuleAP1302::~CameraModuleAP1302()
{
    try {
        RestoreTestPatternSavedRegs();
    } catch (...) {
        LogRestoreFailure(std::current_exception());
    }
}

// Each feature object is told about the ISP's life, and about acquisitions
// when it observes them.
void CameraModuleAP1302::CollectFeatures()
{
    features_.push_back(triggerFeature_.get());
    if (focusFeature_)
        features_.push_back(focusFeature_.get());
    for (IAP1302CameraFeature *feature : features_) {
        if (auto *observer = dynamic_cast<IAcquisitionObserver *>(feature))
            acquisitionObservers_.push_back(observer);
        if (auto *observer = dynamic_cast<ITestPatternObserver *>(feature))
            testPatternObservers_.push_back(observer);
        if (auto *observer = dynamic_cast<IRoiObserver *>(feature))
            roiObservers_.push_back(observer);
    }
}

void CameraModuleAP1302::Initialize()
{
    const IspFirmware::UploadSources sources =
        IspFirmware::embeddedUploadSources(syntheticImageUpload_, clock_, &deviceLog());
    if (IspFirmware::loadIspFirmware(*isp_, csiConfiguration_, sources)) {
        CheckAdaptiveToneMappingRegister();
        for (IAP1302CameraFeature *feature : features_)
            feature->OnFirmwareLoaded();
    }
    IspInitialize();
    acquisitionActive_ = false;
}

std::unique_ptr<mcm::AbrmDevice> CameraModuleAP1302::CreateAbrmDevice()
{
    return mcmDevice_->createAbrmDevice();
}

std::string CameraModuleAP1302::GetMcuFirmwareVersion()
{
    return mcmDevice_->getFirmwareVersion();
}

std::shared_ptr<IImageProcessing> CameraModuleAP1302::GetImageProcessing()
{
    return imageProcessing_;
}

IFocusFeature &CameraModuleAP1302::GetFocusFeature()
{
    if (focusFeature_)
        return *focusFeature_;
    throw FeatureNotImplemented("FocusFeature not implemented");
}

void CameraModuleAP1302::ConfigureTrigger(const TriggerConfiguration &configuration)
{
    triggerFeature_->ConfigureTrigger(configuration);
}

void CameraModuleAP1302::ExecuteSoftwareTrigger(TriggerSelector selector)
{
    triggerFeature_->ExecuteSoftwareTrigger(selector);
}

void CameraModuleAP1302::ConfigurePeriodicSignal(const PeriodicSignalConfiguration &configuration)
{
    triggerFeature_->ConfigurePeriodicSignal(configuration);
}

void CameraModuleAP1302::AcquisitionStart()
{
    log(LoggerLevel::Verbose, "AcquisitionStart");
    for (IAcquisitionObserver *observer : acquisitionObservers_)
        observer->OnAcquisitionStart();
    SetStreaming(true);
    acquisitionActive_ = true;
}

void CameraModuleAP1302::AcquisitionStop()
{
    log(LoggerLevel::Verbose, "AcquisitionStop");
    SetStreaming(false);
    acquisitionActive_ = false;
    for (IAcquisitionObserver *observer : acquisitionObservers_)
        observer->OnAcquisitionStop();
}

void CameraModuleAP1302::DeviceReset()
{
    log(LoggerLevel::Verbose, "DeviceReset");
    mcmDevice_->reset();
    if (moduleEvent_ != nullptr)
        moduleEvent_->OnDeviceReset();
}

void CameraModuleAP1302::RegisterCallback(IModuleEvent *listener)
{
    log(LoggerLevel::Verbose, "RegisterCallback");
    moduleEvent_ = listener;
}

void CameraModuleAP1302::UnregisterCallback()
{
    log(LoggerLevel::Verbose, "UnregisterCallback");
    moduleEvent_ = nullptr;
}

// Only reported: the module goes on with whatever the firmware set.
void CameraModuleAP1302::CheckAdaptiveToneMappingRegister()
{
    log(LoggerLevel::Verbose, "CheckAdaptiveToneMappingRegister");
    if (isp_->get_ATM_CTRL() == AtmCtrlReferenceAuto)
        return;
    if (enabled(LoggerLevel::Warning))
        log(LoggerLevel::Warning,
            "ISP ATM register has an unexpected value. Expected ATM_CTRL_REFERENCE_AUTO=0x043f received 0x",
            Hex{isp_->get_ATM_CTRL()});
}

// Ends with the ISP asked to stall; the next stall change waits for it.
void CameraModuleAP1302::IspInitialize()
{
    log(LoggerLevel::Verbose, "IspInitialize");
    ForceStallMode();
    SetStreaming(true);
    SetStreaming(false);
    for (IAP1302CameraFeature *feature : features_)
        feature->OnIspInitialized();
    LogCsiConfiguration();
    WriteStartupRegisters();
    CheckSensorSize();
}

void CameraModuleAP1302::ForceStallMode()
{
    if (isp_->get_Sys_start_STALL_MODE() == StallModeOfTheModule)
        return;
    if (enabled(LoggerLevel::Verbose))
        log(LoggerLevel::Verbose, "Force stalling stream on startup. STALL_MODE=", isp_->get_Sys_start_STALL_MODE());
    isp_->set_Sys_start_STALL_MODE(StallModeOfTheModule);
    SetStreaming(false);
}

void CameraModuleAP1302::LogCsiConfiguration()
{
    std::ostringstream lanes;
    const std::uint32_t laneCount = std::min(csiConfiguration_.laneCount, MaxLaneCount);
    for (std::uint32_t lane = 0; lane < laneCount; ++lane)
        lanes << csiConfiguration_.laneAssignment[lane] << ' ';
    log(LoggerLevel::Info, "Csi::LaneCount              ", csiConfiguration_.laneCount);
    log(LoggerLevel::Info, "Csi::LaneAssignment         ", lanes.str());
}

void CameraModuleAP1302::WriteStartupRegisters()
{
    isp_->set_AE_CTRL(AeCtrlAutoExposureAndGain);
    isp_->set_PREVIEW_ENABLE_bit4(false);
    sensorWidth_ = ExpectedSensorWidth;
    sensorHeight_ = ExpectedSensorHeight;
    isp_->set_PREVIEW_MAX_FPS(PreviewMaxFps);
    isp_->set_PREVIEW_HINF_CTRL(PreviewHostInterfaceControl);
    isp_->set_CTRL(PreviewContext);
    isp_->set_PREVIEW_SENSOR_MODE(PreviewSensorMode);
    if (csiConfiguration_.laneCount != 0)
        isp_->set_Preview_hinf_ctrl_MIPI(static_cast<std::int32_t>(csiConfiguration_.laneCount));
}

// A sensor of another size is only reported.
void CameraModuleAP1302::CheckSensorSize()
{
    struct Reading {
        const char *name;
        std::uint32_t expected;
        std::uint16_t value;
    };
    // All four are read, in this order, before any is compared.
    const Reading readings[] = {
        {"SENSOR_WIDTH_PHY", sensorWidth_, isp_->get_SENSOR_WIDTH_PHY()},
        {"SENSOR_HEIGHT_PHY", sensorHeight_, isp_->get_SENSOR_HEIGHT_PHY()},
        {"SENSOR_WIDTH", sensorWidth_, isp_->get_SENSOR_WIDTH()},
        {"SENSOR_HEIGHT", sensorHeight_, isp_->get_SENSOR_HEIGHT()},
    };
    for (const Reading &reading : readings)
        if (reading.value != reading.expected)
            log(LoggerLevel::Info, "IspInitialize", " unexpected value for ", reading.name, ", expected ",
                reading.expected, ", got ", reading.value);
}

void CameraModuleAP1302::SetStreaming(bool on)
{
    log(LoggerLevel::Verbose, "SetStreaming", "(", on ? 1 : 0, ")");
    stallControl_.SetStall(!on);
}
