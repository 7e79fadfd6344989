#include "tools/camera_genapi_gen/feature_texts.h"

#include <map>
#include <stdexcept>

namespace {

const FeatureText kTexts[] = {
    // Categories.
    {"Root", "Root", "Beginner", "Features of the camera.", "The top category of the camera's features."},
    {"ImageFormatControl", "Image Format Control", "Beginner", "Features of the image format.",
     "Sensor size, region of interest, pixel format and test pattern of the delivered images."},
    {"AcquisitionControl", "Acquisition Control", "Beginner", "Features of the image acquisition.",
     "Acquisition mode and commands, exposure, frame rate and triggering."},
    {"AutoFunctionControl", "Auto Function Control", "Beginner", "Features of the automatic functions.",
     "Settings shared by the automatic exposure, gain and white balance functions."},
    {"AnalogControl", "Analog Control", "Beginner", "Features of the analog image signal.",
     "Gain, gamma and colour space of the image signal."},
    {"ImageProcessingControl", "Image Processing Control", "Beginner", "Features of the image processing.",
     "Colour, tone, sharpness, scaling and correction stages of the camera's image processing."},
    {"VignettingCorrection", "Vignetting Correction", "Beginner", "Features of the vignetting correction.",
     "Correction of the brightness fall-off towards the image corners."},
    {"WhiteBalanceControl", "White Balance Control", "Beginner", "Features of the white balance.",
     "Manual balance ratios and the automatic white balance."},
    {"VltPeriodicSignalControl", "Periodic Signal Control", "Expert", "Features of the periodic signal.",
     "Source, activation and delay of the periodic signal that can trigger acquisitions."},
    {"DeviceControl", "Device Control", "Expert", "Features of the device.",
     "Identification, versions, persistence and reset of the camera."},
    {"TransportLayerControl", "Transport Layer Control", "Beginner", "Features of the transport layer.",
     "Parameters of the transport of images from the camera."},

    // Image format control.
    {"SensorWidth", "Sensor Width", "Expert", "Effective width of the sensor in pixels.",
     "Number of effective pixels in a sensor line."},
    {"SensorHeight", "Sensor Height", "Expert", "Effective height of the sensor in pixels.",
     "Number of effective sensor lines."},
    {"VltScaledSensorWidth", "Scaled Sensor Width", "Expert", "Width of the sensor after scaling, in pixels.",
     "Width of the full sensor image at the present scaling factor."},
    {"VltScaledSensorHeight", "Scaled Sensor Height", "Expert", "Height of the sensor after scaling, in pixels.",
     "Height of the full sensor image at the present scaling factor."},
    {"WidthMax", "Max Width", "Expert", "Maximum width of the image in pixels.",
     "Largest image width the camera can deliver."},
    {"HeightMax", "Max Height", "Expert", "Maximum height of the image in pixels.",
     "Largest image height the camera can deliver."},
    {"Width", "Width", "Beginner", "Width of the image in pixels.",
     "Width of the image delivered by the camera, within the region of interest."},
    {"Height", "Height", "Beginner", "Height of the image in pixels.",
     "Height of the image delivered by the camera, within the region of interest."},
    {"OffsetX", "Offset X", "Beginner", "Horizontal offset of the region of interest in pixels.",
     "Horizontal offset from the origin of the scaled sensor image to the region of interest."},
    {"OffsetY", "Offset Y", "Beginner", "Vertical offset of the region of interest in pixels.",
     "Vertical offset from the origin of the scaled sensor image to the region of interest."},
    {"VltCenterX", "Center X", "Beginner", "Centers the region of interest horizontally.",
     "Sets the horizontal offset so that the region of interest lies in the middle of the sensor image."},
    {"VltCenterY", "Center Y", "Beginner", "Centers the region of interest vertically.",
     "Sets the vertical offset so that the region of interest lies in the middle of the sensor image."},
    {"PixelFormat", "Pixel Format", "Beginner", "Format of the pixels of the delivered images.",
     "Format of the pixels in the images delivered by the camera; only the formats the platform supports are "
     "available."},
    {"PixelSize", "Pixel Size", "Expert", "Total size of a pixel in bits.",
     "Number of bits a pixel of the present pixel format takes."},
    {"PixelDynamicRangeMin", "Dynamic Range Min", "Expert", "Smallest value a pixel can take.",
     "Minimum value a pixel component of the present pixel format can take."},
    {"PixelDynamicRangeMax", "Dynamic Range Max", "Expert", "Largest value a pixel can take.",
     "Maximum value a pixel component of the present pixel format can take."},
    {"TestPattern", "Test Pattern", "Beginner", "Test pattern delivered in place of the sensor image.",
     "Selects a test image that the camera delivers in place of the sensor image."},

    // Acquisition control.
    {"AcquisitionMode", "Acquisition Mode", "Beginner", "Mode of the acquisition.",
     "Sets how many images an acquisition delivers."},
    {"AcquisitionStart", "Acquisition Start", "Beginner", "Starts the acquisition.",
     "Starts the acquisition of images by the camera."},
    {"AcquisitionStop", "Acquisition Stop", "Beginner", "Stops the acquisition.",
     "Stops the acquisition of images at the end of the present frame."},
    {"ExposureTime", "Exposure Time", "Beginner", "Exposure time in microseconds.",
     "Duration of the exposure of a frame while the automatic exposure is off."},
    {"ExposureAuto", "Exposure Auto", "Beginner", "Automatic exposure.",
     "Sets whether the camera adjusts the exposure time itself."},
    {"ExposureMode", "Exposure Mode", "Beginner", "Mode of the exposure.",
     "Sets how the duration of an exposure is controlled."},
    {"AcquisitionFrameRate", "Acquisition Frame Rate", "Beginner", "Frame rate in hertz.",
     "Rate at which frames are acquired while the frame rate control is enabled."},
    {"AcquisitionFrameRateEnable", "Enable Acquisition Frame Rate", "Expert", "Enables the frame rate control.",
     "Enables the acquisition at the rate set by the acquisition frame rate."},
    {"TriggerSelector", "Trigger Selector", "Beginner", "Selects the trigger to configure.",
     "Selects the type of trigger that the trigger features configure."},
    {"TriggerMode", "Trigger Mode", "Beginner", "Trigger mode of the selected trigger.",
     "Sets whether the selected trigger controls the acquisition."},
    {"TriggerSource", "Trigger Source", "Beginner", "Source of the selected trigger.",
     "Selects the signal that activates the selected trigger."},
    {"TriggerActivation", "Trigger Activation", "Beginner", "Activation of the selected trigger.",
     "Sets the edge or level of the trigger line that activates the selected trigger."},
    {"TriggerSoftware", "Generate Software Trigger", "Beginner", "Generates a software trigger.",
     "Activates the selected trigger when its source is Software."},

    // Auto function control.
    {"AutoFunctionProfile", "Auto Function Profile", "Beginner", "Profile of the automatic functions.",
     "Sets the anti-flicker behaviour of the automatic exposure and gain."},

    // Analog control.
    {"GainSelector", "Gain Selector", "Invisible", "Selects the gain to configure.",
     "Selects which gain the gain features configure."},
    {"Gain", "Gain", "Beginner", "Gain in decibels.",
     "Amplification of the image signal while the automatic gain is off."},
    {"GainAuto", "Gain Auto", "Beginner", "Automatic gain.", "Sets whether the camera adjusts the gain itself."},
    {"Gamma", "Gamma", "Beginner", "Gamma correction of the pixel intensities.",
     "Exponent of the gamma correction applied to the pixel intensities."},
    {"VltColorSpace", "Color Space", "Beginner", "Colour space of the images.",
     "Sets the colour space that the image processing delivers."},

    // Image processing control.
    {"VltLightSourcePreset", "Light Source Preset", "Beginner", "White balance preset for a light source.",
     "Selects a white balance preset that suits the light source of the scene."},
    {"VltSharpnessEnhancement", "Sharpness Enhancement", "Expert", "Strength of the sharpness enhancement.",
     "Strength of the edge enhancement applied to the images."},
    {"VltSaturation", "Saturation", "Expert", "Colour saturation of the images.",
     "Factor applied to the colour saturation of the images."},
    {"VltBrightness", "Brightness", "Beginner", "Brightness of the images.",
     "Offset applied to the brightness of the images."},
    {"VltContrastMode", "Contrast Mode", "Beginner", "Mode of the contrast adjustment.",
     "Selects the curve used by the contrast adjustment."},
    {"VltContrast", "Contrast", "Beginner", "Contrast of the images.",
     "Strength of the contrast adjustment while the adaptive tone mapping is on."},
    {"VltScalingFactor", "Scaling Factor", "Expert", "Scaling factor of the sensor image.",
     "Factor by which the sensor image is scaled before the region of interest is cut out."},
    {"VltAdaptiveToneMappingMode", "Adaptive Tone Mapping Mode", "Beginner", "Mode of the adaptive tone mapping.",
     "Sets whether the camera adapts the tone mapping to the scene."},
    {"VltFlareRemovalAuto", "Flare Removal Auto", "Beginner", "Automatic flare removal.",
     "Sets whether the camera removes lens flare from the images."},
    {"VltVignettingCorrectionMode", "Vignetting Correction Mode", "Beginner", "Mode of the vignetting correction.",
     "Sets whether the camera corrects the brightness fall-off towards the image corners."},
    {"BalanceRatioSelector", "Balance Ratio Selector", "Beginner", "Selects the balance ratio to configure.",
     "Selects the colour component whose balance ratio the balance ratio feature sets."},
    {"BalanceRatio", "Balance Ratio", "Beginner", "Balance ratio of the selected colour component.",
     "Factor applied to the selected colour component while the automatic white balance is off."},
    {"BalanceWhiteAuto", "Balance White Auto", "Beginner", "Automatic white balance.",
     "Sets whether and how the camera adjusts the balance ratios itself."},

    // Periodic signal control.
    {"VltPeriodicSignalSelector", "Periodic Signal Selector", "Expert", "Selects the periodic signal to configure.",
     "Selects the periodic signal that the periodic signal features configure."},
    {"VltPeriodicSignalDelay", "Periodic Signal Delay", "Expert", "Delay of the periodic signal in microseconds.",
     "Delay of the selected periodic signal relative to its source."},
    {"VltPeriodicSignalSource", "Periodic Signal Source", "Expert", "Source of the periodic signal.",
     "Selects the signal that the selected periodic signal follows."},
    {"VltPeriodicSignalActivation", "Periodic Signal Activation", "Expert", "Activation of the periodic signal.",
     "Sets the edge of the source that starts a period of the selected periodic signal."},

    // Device control.
    {"DeviceScanType", "Device Scan Type", "Expert", "Scan type of the sensor.", "Scan type of the camera's sensor."},
    {"DeviceVendorName", "Device Vendor Name", "Beginner", "Name of the manufacturer of the camera.",
     "Name of the manufacturer of the camera."},
    {"DeviceModelName", "Device Model Name", "Beginner", "Model name of the camera.", "Model name of the camera."},
    {"DeviceManufacturerInfo", "Device Manufacturer Info", "Beginner", "Additional information from the manufacturer.",
     "Additional information from the manufacturer about the camera."},
    {"DeviceVersion", "Device Version", "Beginner", "Version of the camera.", "Version of the camera hardware."},
    {"DeviceFirmwareVersion", "Device Firmware Version", "Beginner", "Version of the camera firmware.",
     "Version of the firmware running on the camera."},
    {"DeviceSerialNumber", "Device Serial Number", "Expert", "Serial number of the camera.",
     "Serial number that identifies the camera."},
    {"DeviceReset", "Device Reset", "Guru", "Resets the camera.",
     "Resets the camera to its power-up state; the connection to it is lost."},
    {"DeviceSFNCVersionMajor", "Device SFNC Version Major", "Beginner",
     "Major version of the feature naming convention.",
     "Major version of the standard feature naming convention the description follows."},
    {"DeviceSFNCVersionMinor", "Device SFNC Version Minor", "Beginner",
     "Minor version of the feature naming convention.",
     "Minor version of the standard feature naming convention the description follows."},
    {"DeviceSFNCVersionSubMinor", "Device SFNC Version SubMinor", "Beginner",
     "Sub-minor version of the feature naming convention.",
     "Sub-minor version of the standard feature naming convention the description follows."},
    {"DeviceManifestXMLMajorVersion", "Device Manifest XML Major Version", "Guru", "Major version of the description.",
     "Major version of this GenApi description of the camera."},
    {"DeviceManifestXMLMinorVersion", "Device Manifest XML Minor Version", "Guru", "Minor version of the description.",
     "Minor version of this GenApi description of the camera."},
    {"DeviceManifestXMLSubMinorVersion", "Device Manifest XML Sub Minor Version", "Guru",
     "Sub-minor version of the description.", "Sub-minor version of this GenApi description of the camera."},
    {"DeviceManifestSchemaMajorVersion", "Device Manifest Schema Major Version", "Guru",
     "Major version of the description's schema.", "Major version of the GenApi schema the description follows."},
    {"DeviceManifestSchemaMinorVersion", "Device Manifest Schema Minor Version", "Guru",
     "Minor version of the description's schema.", "Minor version of the GenApi schema the description follows."},
    {"DeviceTLType", "Device TL Type", "Beginner", "Transport layer type of the camera.",
     "Type of the transport layer the camera is reached through."},
    {"DeviceTLVersionMajor", "Device TL Version Major", "Beginner", "Major version of the transport layer.",
     "Major version of the transport layer of the camera."},
    {"DeviceTLVersionMinor", "Device TL Version Minor", "Beginner", "Minor version of the transport layer.",
     "Minor version of the transport layer of the camera."},
    {"DeviceTLVersionSubMinor", "Device TL Version Sub Minor", "Beginner", "Sub-minor version of the transport layer.",
     "Sub-minor version of the transport layer of the camera."},
    {"DeviceGenCPVersionMajor", "Device GenCP Version Major", "Beginner", "Major version of the control protocol.",
     "Major version of the GenCP control protocol of the camera."},
    {"DeviceGenCPVersionMinor", "Device GenCP Version Minor", "Beginner", "Minor version of the control protocol.",
     "Minor version of the GenCP control protocol of the camera."},
    {"DeviceCharacterSet", "Device Character Set", "Guru", "Character set of the camera's texts.",
     "Character set of the text registers of the camera."},
    {"DeviceFeaturePersistenceStart", "Device Feature Persistence Start", "Guru",
     "Starts storing the features to persist.",
     "Starts a sequence of feature writes that the camera applies together at its end."},
    {"DeviceFeaturePersistenceEnd", "Device Feature Persistence End", "Guru", "Ends storing the features to persist.",
     "Ends a sequence of feature writes and applies the written features."},
    {"DeviceRegistersStreamingStart", "Start Feature Streaming", "Guru", "Starts streaming feature writes.",
     "Starts a sequence of feature writes that the camera checks and applies together at its end."},
    {"DeviceRegistersStreamingEnd", "Stop Feature Streaming", "Guru", "Ends streaming feature writes.",
     "Ends a sequence of feature writes and applies the written features."},
    {"DeviceRegistersEndianness", "Device Registers Endianness", "Guru", "Byte order of the camera's registers.",
     "Byte order of the registers of the camera."},
    {"ServiceBoardIdSelector", "", "Invisible", "", ""},
    {"VltV4lDevicePath", "V4L Device Path", "Expert", "Path of the capture device of the camera.",
     "Path of the video capture device through which the images of the camera arrive."},

    // Transport layer control.
    {"TLParamsLocked", "TL Params Locked", "Invisible", "Locks the transport layer parameters.",
     "Locks the features that change the image size while the transport layer streams."},
    {"PayloadSize", "Payload Size", "Beginner", "Size of an image in bytes.",
     "Number of bytes of the payload of one image."},
};

} // namespace

const FeatureText &TextOf(const std::string &name)
{
    static const std::map<std::string, const FeatureText *> byName = [] {
        std::map<std::string, const FeatureText *> map;
        for (const auto &text : kTexts)
            map[text.name] = &text;
        return map;
    }();
    const auto found = byName.find(name);
    if (found == byName.end())
        throw std::logic_error("no texts for " + name);
    return *found->second;
}

const std::vector<EntryText> &EntriesOf(const std::string &feature)
{
    static const std::map<std::string, std::vector<EntryText>> described = [] {
        std::map<std::string, std::vector<EntryText>> map;
        for (const camera_enumerations::Enumeration &enumeration : camera_enumerations::kEnumerations) {
            std::vector<EntryText> &entries = map[std::string(enumeration.Feature())];
            for (const EntryText &entry : enumeration)
                if ((entry.texts & EntryTexts::Undescribed) == 0)
                    entries.push_back(entry);
        }
        return map;
    }();
    const auto found = described.find(feature);
    if (found == described.end())
        throw std::logic_error("no entries for " + feature);
    return found->second;
}
