#include "tools/camera_genapi_gen/camera_genapi_document.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include "camera_device/register_set/register_table.h"
#include "tools/camera_genapi_gen/feature_texts.h"
#include "tools/camera_genapi_gen/genapi_nodes.h"
#include "tools/camera_genapi_gen/register_nodes.h"
#include "tools/camera_genapi_gen/xml_writer.h"

namespace {

using F = Feature;

const XmlWriter::Attributes kHeader = {
    {"ModelName", "kwM3800_25xne"},
    {"VendorName", "Veltra"},
    {"ToolTip", "Veltra XELO MIPI camera interface"},
    {"StandardNameSpace", "None"},
    {"SchemaMajorVersion", "1"},
    {"SchemaMinorVersion", "1"},
    {"SchemaSubMinorVersion", "0"},
    {"MajorVersion", "1"},
    {"MinorVersion", "0"},
    {"SubMinorVersion", "0"},
    {"ProductGuid", "3f6c2a1e-8b4d-4e7a-9c51-2d0f7b6e4a93"},
    {"VersionGuid", "a7d41c58-0e92-4b3f-8f6a-5c19e2b7d604"},
    {"xmlns", "http://www.genicam.org/GenApi/Version_1_1"},
    {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
    {"xsi:schemaLocation",
     "http://www.genicam.org/GenApi/Version_1_1 http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd"},
};

struct CategoryData {
    const char *name;
    std::vector<const char *> features;
};

const CategoryData kCategories[] = {
    {"Root",
     {"ImageFormatControl", "AcquisitionControl", "AutoFunctionControl", "AnalogControl", "ImageProcessingControl",
      "VltPeriodicSignalControl", "DeviceControl", "TransportLayerControl"}},
    {"ImageFormatControl",
     {"SensorWidth", "SensorHeight", "VltScaledSensorWidth", "VltScaledSensorHeight", "WidthMax", "HeightMax", "Width",
      "Height", "OffsetX", "OffsetY", "VltCenterX", "VltCenterY", "PixelFormat", "PixelSize", "PixelDynamicRangeMin",
      "PixelDynamicRangeMax", "TestPattern"}},
    {"AcquisitionControl",
     {"AcquisitionMode", "AcquisitionStart", "AcquisitionStop", "ExposureTime", "ExposureAuto", "ExposureMode",
      "AcquisitionFrameRate", "AcquisitionFrameRateEnable", "TriggerSelector", "TriggerMode", "TriggerSource",
      "TriggerActivation", "TriggerSoftware"}},
    {"AutoFunctionControl", {"AutoFunctionProfile"}},
    {"AnalogControl", {"GainSelector", "Gain", "GainAuto", "Gamma", "VltColorSpace"}},
    {"ImageProcessingControl",
     {"VltColorSpace", "VltLightSourcePreset", "VignettingCorrection", "WhiteBalanceControl", "VltSharpnessEnhancement",
      "VltSaturation", "VltBrightness", "VltContrastMode", "VltContrast", "VltScalingFactor",
      "VltAdaptiveToneMappingMode", "VltFlareRemovalAuto"}},
    {"VignettingCorrection", {"VltVignettingCorrectionMode"}},
    {"WhiteBalanceControl", {"BalanceRatioSelector", "BalanceRatio", "BalanceWhiteAuto"}},
    {"VltPeriodicSignalControl",
     {"VltPeriodicSignalSelector", "VltPeriodicSignalDelay", "VltPeriodicSignalSource", "VltPeriodicSignalActivation"}},
    {"DeviceControl",
     {"DeviceScanType",
      "DeviceVendorName",
      "DeviceModelName",
      "DeviceManufacturerInfo",
      "DeviceVersion",
      "DeviceFirmwareVersion",
      "DeviceSerialNumber",
      "DeviceReset",
      "DeviceSFNCVersionMajor",
      "DeviceSFNCVersionMinor",
      "DeviceSFNCVersionSubMinor",
      "DeviceManifestXMLMajorVersion",
      "DeviceManifestXMLMinorVersion",
      "DeviceManifestXMLSubMinorVersion",
      "DeviceManifestSchemaMajorVersion",
      "DeviceManifestSchemaMinorVersion",
      "DeviceTLType",
      "DeviceTLVersionMajor",
      "DeviceTLVersionMinor",
      "DeviceTLVersionSubMinor",
      "DeviceGenCPVersionMajor",
      "DeviceGenCPVersionMinor",
      "DeviceCharacterSet",
      "DeviceFeaturePersistenceStart",
      "DeviceFeaturePersistenceEnd",
      "DeviceRegistersStreamingStart",
      "DeviceRegistersStreamingEnd",
      "DeviceRegistersEndianness",
      "ServiceBoardIdSelector",
      "VltV4lDevicePath"}},
    {"TransportLayerControl", {"TLParamsLocked", "PayloadSize"}},
};

// Public nodes outside the vendor's Vlt features that are not standard.
const std::set<std::string> kCustomNames = {
    "AutoFunctionProfile",    "ServiceBoardIdSelector", "AutoFunctionControl",
    "ImageProcessingControl", "VignettingCorrection",   "WhiteBalanceControl",
};

// The document's constant features and their values.
struct ConstantFeature {
    const char *name;
    int64_t value;
};

const ConstantFeature kVersionConstants[] = {
    {"DeviceSFNCVersionMajor", 2},           {"DeviceSFNCVersionMinor", 5},
    {"DeviceSFNCVersionSubMinor", 0},        {"DeviceManifestXMLMajorVersion", 1},
    {"DeviceManifestXMLMinorVersion", 0},    {"DeviceManifestXMLSubMinorVersion", 0},
    {"DeviceManifestSchemaMajorVersion", 1}, {"DeviceManifestSchemaMinorVersion", 1},
};

const ConstantFeature kTransportConstants[] = {
    {"DeviceTLVersionMajor", 1},    {"DeviceTLVersionMinor", 1},    {"DeviceTLVersionSubMinor", 0},
    {"DeviceGenCPVersionMajor", 1}, {"DeviceGenCPVersionMinor", 2},
};

// A feature over a register value that the consumer converts.
struct Conversion {
    std::vector<std::pair<std::string, std::string>> constants;
    std::string formulaTo;
    std::string formulaFrom;
};

// register = feature x scale.
Conversion Scaled(const char *scale)
{
    return {{{"SCALE", scale}}, "FROM * SCALE", "TO / SCALE"};
}

// register = 256 x 10^(dB / 20), unsigned 8.8 fixed point.
const Conversion kDecibels = {{{"LN_TEN", "2.302585092994046"}, {"UNITY", "256.0"}},
                              "EXP(FROM / 20.0 * LN_TEN) * UNITY",
                              "LN(TO / UNITY) / LN_TEN * 20.0"};

struct FloatFeature {
    const char *name;
    // The register value, or the selector-indexed registers.
    ValueSource value;
    // The register whose limits bound the value: the table's constant limits,
    // or its header words when they change at run time.
    Feature limitRow;
    bool limitsFromHeader;
    std::optional<Conversion> conversion;
    const char *unit;
    const char *representation;
    int precision;
    std::string locked;
};

// Trigger selector indices whose TriggerMode and TriggerSource entries the
// document fixes instead of reading entry words.
const std::set<uint32_t> kFixedModeEntries = {2};
const std::set<uint32_t> kFixedSourceEntries = {2, 5, 8};

std::string NameSpaceOf(const std::string &name)
{
    return name.rfind("Vlt", 0) == 0 || kCustomNames.count(name) != 0 ? "Custom" : "Standard";
}

NodeBase Public(const std::string &name)
{
    const FeatureText &text = TextOf(name);
    NodeBase base;
    base.name = name;
    base.nameSpace = NameSpaceOf(name);
    base.toolTip = text.toolTip;
    base.description = text.description;
    base.displayName = text.displayName;
    base.visibility = text.visibility;
    return base;
}

NodeBase Auxiliary(const std::string &name)
{
    NodeBase base;
    base.name = name;
    return base;
}

Operand Ref(const std::string &node)
{
    return Operand::Node(node);
}

Operand Const(int64_t value)
{
    return Operand::Constant(value);
}

class DescriptionBuilder {
public:
    std::string Build();

private:
    void Categories(XmlWriter &xml) const;
    void ImageFormat();
    void Acquisition();
    void Trigger();
    void Analog();
    void ImageProcessing();
    void PeriodicSignal();
    void DeviceControl();
    void TransportLayer();
    void UnreachedRegisters();

    // The register of a public feature; checks that the table agrees.
    std::string Reg(const std::string &feature, Feature row) const;
    std::string Locked(Feature lock) const { return registers_.Value(lock); }

    void Add(Node node) { nodes_.push_back(std::move(node)); }
    void ConstantInteger(const std::string &name, int64_t value);
    void RegisterInteger(const std::string &name, Feature row, const std::string &unit = "");
    void LimitedInteger(const std::string &name, Feature row, const std::string &locked = "");
    void Command(const std::string &name, const std::string &value, const std::string &available = "");
    void Float(const FloatFeature &feature);
    // An enumeration; `available` names the availability node of entry i, if
    // any.
    void Enumeration(const std::string &name, ValueSource value, const std::string &locked = "",
                     const std::function<std::string(uint32_t)> &available = {});
    void ConstantEnumeration(const std::string &name, int64_t value);
    // A selector: the enumeration over a document variable, and the read-only
    // copy that indexes the selected features when `indexes` is set.
    void Selector(const std::string &name, const std::vector<std::string> &selected, bool indexes);
    void Mux(const std::string &name, const std::string &index, const std::function<Operand(uint32_t)> &operand,
             uint32_t count, Operand fallback);
    // A mux over the trigger selector: operand(i) for index i, index 0's for
    // any other.
    void TriggerMux(const std::string &name, const std::function<Operand(uint32_t)> &operand);

    RegisterNodes registers_;
    std::vector<Node> nodes_;
};

std::string DescriptionBuilder::Build()
{
    ImageFormat();
    Acquisition();
    Analog();
    ImageProcessing();
    PeriodicSignal();
    DeviceControl();
    TransportLayer();
    UnreachedRegisters();

    XmlWriter xml(R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)");
    xml.Open("RegisterDescription", kHeader);
    Categories(xml);
    for (const auto &node : nodes_)
        Write(xml, node);
    for (const auto &node : registers_.Nodes())
        Write(xml, node);
    auto never = MakeNode<IntegerNode>(Auxiliary("BOOL_0"));
    never.number.value = Const(0);
    never.base.imposedAccessMode = "RO";
    Write(xml, Node(never));
    auto port = MakeNode<PortNode>(Auxiliary(RegisterNodes::kPort));
    port.base.nameSpace = "Standard";
    port.base.toolTip = "Port of the camera's registers.";
    Write(xml, Node(port));
    xml.Close();
    return xml.Finish();
}

void DescriptionBuilder::Categories(XmlWriter &xml) const
{
    xml.Open("Group", {{"Comment", "Category group"}});
    for (const auto &category : kCategories) {
        auto node = MakeNode<CategoryNode>(Public(category.name));
        node.features.assign(category.features.begin(), category.features.end());
        Write(xml, node);
    }
    xml.Close();
}

std::string DescriptionBuilder::Reg(const std::string &feature, Feature row) const
{
    const char *tableName = SpecOf(row).featureName;
    if (tableName == nullptr || feature != tableName)
        throw std::logic_error("the register table does not give " + registers_.Value(row) + " to " + feature);
    return registers_.Value(row);
}

void DescriptionBuilder::ConstantInteger(const std::string &name, int64_t value)
{
    auto node = MakeNode<IntegerNode>(Public(name));
    node.base.imposedAccessMode = "RO";
    node.number.value = Const(value);
    Add(node);
}

void DescriptionBuilder::RegisterInteger(const std::string &name, Feature row, const std::string &unit)
{
    auto node = MakeNode<IntegerNode>(Public(name));
    node.number.value = Ref(Reg(name, row));
    node.number.unit = unit;
    Add(node);
}

void DescriptionBuilder::LimitedInteger(const std::string &name, Feature row, const std::string &locked)
{
    auto node = MakeNode<IntegerNode>(Public(name));
    node.base.isLocked = locked;
    node.number.streamable = true;
    node.number.value = Ref(Reg(name, row));
    node.number.min = Ref(registers_.Limit(row, LimitWord::Min));
    node.number.max = Ref(registers_.Limit(row, LimitWord::Max));
    node.number.inc = Ref(registers_.Limit(row, LimitWord::Inc));
    node.number.representation = "Linear";
    Add(node);
}

void DescriptionBuilder::Command(const std::string &name, const std::string &value, const std::string &available)
{
    auto node = MakeNode<CommandNode>(Public(name));
    node.base.isAvailable = available;
    node.value = value;
    Add(node);
}

// Float -> (Converter ->) Float -> Integer (the limits) -> register.
void DescriptionBuilder::Float(const FloatFeature &feature)
{
    const std::string name = feature.name;
    const std::string integer = name + "_Int";
    const std::string raw = name + "_Float";

    auto node = MakeNode<FloatNode>(Public(name));
    node.base.isLocked = feature.locked;
    node.base.alias = integer;
    node.number.streamable = true;
    node.number.value = Ref(feature.conversion ? name + "_Converter" : raw);
    node.number.unit = feature.unit;
    node.number.representation = feature.representation;
    node.displayNotation = "Fixed";
    node.displayPrecision = feature.precision;
    Add(node);

    if (feature.conversion) {
        auto converter = MakeNode<ConverterNode>(Auxiliary(name + "_Converter"));
        converter.constants = feature.conversion->constants;
        converter.formulaTo = feature.conversion->formulaTo;
        converter.formulaFrom = feature.conversion->formulaFrom;
        converter.value = raw;
        Add(converter);
    }

    auto rawNode = MakeNode<FloatNode>(Auxiliary(raw));
    rawNode.number.value = Ref(integer);
    Add(rawNode);

    auto limits = MakeNode<IntegerNode>(Auxiliary(integer));
    limits.number.value = feature.value;
    const RegisterSpec &spec = SpecOf(feature.limitRow);
    if (feature.limitsFromHeader) {
        limits.number.min = Ref(registers_.Limit(feature.limitRow, LimitWord::Min));
        limits.number.max = Ref(registers_.Limit(feature.limitRow, LimitWord::Max));
        limits.number.inc = Ref(registers_.Limit(feature.limitRow, LimitWord::Inc));
    } else {
        limits.number.min = Const(spec.minimum);
        limits.number.max = Const(spec.maximum);
        limits.number.inc = Const(spec.increment);
    }
    Add(limits);
}

void DescriptionBuilder::Enumeration(const std::string &name, ValueSource value, const std::string &locked,
                                     const std::function<std::string(uint32_t)> &available)
{
    auto node = MakeNode<EnumerationNode>(Public(name));
    node.base.isLocked = locked;
    node.streamable = true;
    const auto &entries = EntriesOf(name);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const EntryText &text = entries[i];
        auto entry = MakeNode<EnumEntryNode>(Auxiliary(text.name));
        entry.base.nameSpace = node.base.nameSpace;
        if ((text.texts & EntryTexts::None) == 0) {
            entry.base.displayName = text.displayName;
            if ((text.texts & EntryTexts::NoHelp) == 0) {
                entry.base.toolTip = text.toolTip;
                entry.base.description = text.toolTip;
            }
            if ((text.texts & EntryTexts::NoVisibility) == 0)
                entry.base.visibility = node.base.visibility;
        }
        if (available)
            entry.base.isAvailable = available(i);
        entry.value = text.value;
        node.entries.push_back(entry);
    }
    if (std::holds_alternative<Indexed>(value)) {
        // An enumeration takes its value from one node: a selected value
        // comes through an Integer that does the selecting.
        auto mux = MakeNode<IntegerNode>(Auxiliary(name + "_Selected"));
        mux.number.value = std::move(value);
        value = Ref(mux.base.name);
        nodes_.push_back(std::move(mux));
    }
    node.value = std::move(value);
    Add(node);
}

void DescriptionBuilder::ConstantEnumeration(const std::string &name, int64_t value)
{
    Enumeration(name, Const(value));
    auto &node = std::get<EnumerationNode>(nodes_.back());
    node.streamable = false;
    node.base.imposedAccessMode = "RO";
}

void DescriptionBuilder::Selector(const std::string &name, const std::vector<std::string> &selected, bool indexes)
{
    const int64_t initial = EntriesOf(name).front().value;
    Enumeration(name, Ref(name + "_Value"));
    std::get<EnumerationNode>(nodes_.back()).selected = selected;

    auto variable = MakeNode<IntegerNode>(Auxiliary(name + "_Value"));
    variable.number.value = Const(initial);
    Add(variable);
    if (indexes) {
        auto index = MakeNode<IntegerNode>(Auxiliary(name + "_Index"));
        index.base.imposedAccessMode = "RO";
        index.number.value = Ref(name + "_Value");
        Add(index);
    }
}

void DescriptionBuilder::Mux(const std::string &name, const std::string &index,
                             const std::function<Operand(uint32_t)> &operand, uint32_t count, Operand fallback)
{
    Indexed indexed{index, {}, std::move(fallback)};
    for (uint32_t i = 0; i < count; ++i)
        indexed.cases.emplace_back(i, operand(i));
    auto node = MakeNode<IntegerNode>(Auxiliary(name));
    node.number.value = indexed;
    Add(node);
}

void DescriptionBuilder::TriggerMux(const std::string &name, const std::function<Operand(uint32_t)> &operand)
{
    Mux(name, "TriggerSelector_Index", operand, kTriggerSelectors, operand(0));
}

void DescriptionBuilder::ImageFormat()
{
    // The full sensor: the largest width and height at start-up.
    ConstantInteger("SensorWidth", SpecOf(F::Width).maximum);
    ConstantInteger("SensorHeight", SpecOf(F::Height).maximum);
    RegisterInteger("VltScaledSensorWidth", F::ScaledSensorWidth);
    RegisterInteger("VltScaledSensorHeight", F::ScaledSensorHeight);
    RegisterInteger("WidthMax", F::WidthMax);
    RegisterInteger("HeightMax", F::HeightMax);
    LimitedInteger("Width", F::Width, Locked(F::WidthLocked));
    LimitedInteger("Height", F::Height, Locked(F::HeightLocked));
    LimitedInteger("OffsetX", F::OffsetX);
    LimitedInteger("OffsetY", F::OffsetY);
    Command("VltCenterX", Reg("VltCenterX", F::CenterX));
    Command("VltCenterY", Reg("VltCenterY", F::CenterY));
    Enumeration("PixelFormat", Ref(Reg("PixelFormat", F::PixelFormat)), Locked(F::PixelFormatLocked),
                [this](uint32_t i) { return registers_.EntryValid(F::PixelFormat, i); });
    Enumeration("PixelSize", Ref(Reg("PixelSize", F::PixelSize)));
    std::get<EnumerationNode>(nodes_.back()).streamable = false;
    ConstantInteger("PixelDynamicRangeMin", 0);
    RegisterInteger("PixelDynamicRangeMax", F::PixelDynamicRangeMax);
    Enumeration("TestPattern", Ref(Reg("TestPattern", F::TestPattern)));
}

void DescriptionBuilder::Acquisition()
{
    Enumeration("AcquisitionMode", Ref("AcquisitionMode_Value"));
    auto mode = MakeNode<IntegerNode>(Auxiliary("AcquisitionMode_Value"));
    mode.number.value = Const(EntriesOf("AcquisitionMode").front().value);
    Add(mode);
    Command("AcquisitionStart", Reg("AcquisitionStart", F::AcquisitionStart), Locked(F::AcquisitionStartAvailable));
    Command("AcquisitionStop", Reg("AcquisitionStop", F::AcquisitionStop), Locked(F::AcquisitionStopAvailable));
    Float({"ExposureTime", Ref(Reg("ExposureTime", F::ExposureTime)), F::ExposureTime, false, std::nullopt, "us",
           "Logarithmic", 1, Locked(F::ExposureTimeLocked)});
    Enumeration("ExposureAuto", Ref(Reg("ExposureAuto", F::ExposureAuto)));
    Enumeration("ExposureMode", Ref(Reg("ExposureMode", F::ExposureMode)));
    Float({"AcquisitionFrameRate", Ref(Reg("AcquisitionFrameRate", F::AcquisitionFrameRate)), F::AcquisitionFrameRate,
           false, Scaled("10.0"), "Hz", "Linear", 4, ""});
    auto frameRateEnable = MakeNode<BooleanNode>(Public("AcquisitionFrameRateEnable"));
    frameRateEnable.streamable = true;
    frameRateEnable.value = Reg("AcquisitionFrameRateEnable", F::AcquisitionFrameRateEnable);
    Add(frameRateEnable);
    Trigger();
}

void DescriptionBuilder::Trigger()
{
    Selector("TriggerSelector", {"TriggerMode", "TriggerSource", "TriggerActivation", "TriggerSoftware"}, true);

    // An entry word of a trigger register, or the fixed availability of the
    // entry for the selector indices that fix it.
    const auto entryWord = [this](Feature row, uint32_t entry, bool fixed) {
        return fixed ? Const((SpecOf(row).validEntries >> entry) & 1u) : Ref(registers_.EntryValid(row, entry));
    };

    TriggerMux("TriggerMode_Value", [this](uint32_t i) { return Ref(Reg("TriggerMode", TriggerModeOf(i))); });
    Mux(
        "TriggerMode_Locked", "TriggerSelector_Index",
        [this](uint32_t i) { return Ref(Locked(TriggerModeLockedOf(i))); }, kTriggerSelectors, Const(0));
    for (uint32_t entry = 0; entry < EntriesOf("TriggerMode").size(); ++entry)
        TriggerMux(std::string("TriggerMode_") + EntriesOf("TriggerMode")[entry].name + "_Available",
                   [&](uint32_t i) { return entryWord(TriggerModeOf(i), entry, kFixedModeEntries.count(i) != 0); });
    Enumeration("TriggerMode", Ref("TriggerMode_Value"), "TriggerMode_Locked", [](uint32_t entry) {
        return std::string("TriggerMode_") + EntriesOf("TriggerMode")[entry].name + "_Available";
    });

    TriggerMux("TriggerSource_Value", [this](uint32_t i) { return Ref(Reg("TriggerSource", TriggerSourceOf(i))); });
    Mux(
        "TriggerSource_Locked", "TriggerSelector_Index",
        [this](uint32_t i) { return Ref(Locked(TriggerSourceLockedOf(i))); }, kTriggerSelectors, Const(0));
    for (uint32_t entry = 0; entry < EntriesOf("TriggerSource").size(); ++entry)
        TriggerMux(std::string("TriggerSource_") + EntriesOf("TriggerSource")[entry].name + "_Available",
                   [&](uint32_t i) { return entryWord(TriggerSourceOf(i), entry, kFixedSourceEntries.count(i) != 0); });
    Enumeration("TriggerSource", Ref("TriggerSource_Value"), "TriggerSource_Locked", [](uint32_t entry) {
        return std::string("TriggerSource_") + EntriesOf("TriggerSource")[entry].name + "_Available";
    });

    // The activation matters only for a trigger from the trigger line: one
    // test per selector index of its source register against Line1.
    int64_t line1 = -1;
    for (const auto &entry : EntriesOf("TriggerSource"))
        if (std::string(entry.name) == "Line1")
            line1 = entry.value;
    for (uint32_t i = 0; i < kTriggerSelectors; ++i) {
        auto test = MakeNode<IntegerNode>(Auxiliary("TriggerActivation_Line1_" + std::to_string(i)));
        test.number.value = Indexed{Reg("TriggerSource", TriggerSourceOf(i)), {{line1, Const(1)}}, Const(0)};
        Add(test);
    }
    Mux(
        "TriggerActivation_Available", "TriggerSelector_Index",
        [](uint32_t i) { return Ref("TriggerActivation_Line1_" + std::to_string(i)); }, kTriggerSelectors, Const(1));
    TriggerMux("TriggerActivation_Value",
               [this](uint32_t i) { return Ref(Reg("TriggerActivation", TriggerActivationOf(i))); });
    for (uint32_t entry = 0; entry < EntriesOf("TriggerActivation").size(); ++entry)
        TriggerMux(std::string("TriggerActivation_") + EntriesOf("TriggerActivation")[entry].name + "_Available",
                   [&](uint32_t i) { return entryWord(TriggerActivationOf(i), entry, false); });
    Enumeration("TriggerActivation", Ref("TriggerActivation_Value"), "", [](uint32_t entry) {
        return std::string("TriggerActivation_") + EntriesOf("TriggerActivation")[entry].name + "_Available";
    });
    std::get<EnumerationNode>(nodes_.back()).base.isAvailable = "TriggerActivation_Available";

    // Selector indices without a software-trigger register write nothing.
    const auto hasSoftware = [](uint32_t i) { return TriggerSoftwareOf(i) != F::Count; };
    TriggerMux("TriggerSoftware_Value", [&](uint32_t i) {
        return hasSoftware(i) ? Ref(Reg("TriggerSoftware", TriggerSoftwareOf(i))) : Const(0);
    });
    TriggerMux("TriggerSoftware_Available", [&](uint32_t i) { return Const(hasSoftware(i) ? 1 : 0); });
    Command("TriggerSoftware", "TriggerSoftware_Value", "TriggerSoftware_Available");
}

void DescriptionBuilder::Analog()
{
    Enumeration("AutoFunctionProfile", Ref(Reg("AutoFunctionProfile", F::AutoFunctionProfile)));
    Selector("GainSelector", {"Gain", "GainAuto"}, false);
    Float({"Gain", Ref(Reg("Gain", F::Gain)), F::Gain, false, kDecibels, "dB", "Linear", 3, Locked(F::GainLocked)});
    Enumeration("GainAuto", Ref(Reg("GainAuto", F::GainAuto)));
    Float({"Gamma", Ref(Reg("Gamma", F::Gamma)), F::Gamma, false, Scaled("100.0"), "", "Linear", 2,
           Locked(F::GammaLocked)});
    Enumeration("VltColorSpace", Ref(Reg("VltColorSpace", F::ColorSpace)));
}

void DescriptionBuilder::ImageProcessing()
{
    Enumeration("VltLightSourcePreset", Ref(Reg("VltLightSourcePreset", F::LightSourcePreset)), "",
                [this](uint32_t i) { return registers_.EntryValid(F::LightSourcePreset, i); });
    Enumeration("VltVignettingCorrectionMode", Ref(Reg("VltVignettingCorrectionMode", F::VignettingCorrection)));

    Selector("BalanceRatioSelector", {"BalanceRatio"}, true);
    const Feature ratios[] = {F::BalanceRatioRed, F::BalanceRatioGreen, F::BalanceRatioBlue};
    const Feature ratioLocks[] = {F::BalanceRatioRedLocked, F::BalanceRatioGreenLocked, F::BalanceRatioBlueLocked};
    Mux(
        "BalanceRatio_Locked", "BalanceRatioSelector_Index", [&](uint32_t i) { return Ref(Locked(ratioLocks[i])); }, 3,
        Const(0));
    Indexed ratio{"BalanceRatioSelector_Index", {}, Ref(Reg("BalanceRatio", ratios[0]))};
    for (uint32_t i = 0; i < 3; ++i)
        ratio.cases.emplace_back(EntriesOf("BalanceRatioSelector")[i].value, Ref(Reg("BalanceRatio", ratios[i])));
    Float({"BalanceRatio", ratio, F::BalanceRatioRed, false, Scaled("4096.0"), "", "Linear", 4, "BalanceRatio_Locked"});
    Enumeration("BalanceWhiteAuto", Ref(Reg("BalanceWhiteAuto", F::BalanceWhiteAuto)));

    Float({"VltSharpnessEnhancement", Ref(Reg("VltSharpnessEnhancement", F::Sharpness)), F::Sharpness, false,
           Scaled("100.0"), "", "Linear", 2, ""});
    Float({"VltSaturation", Ref(Reg("VltSaturation", F::Saturation)), F::Saturation, false, Scaled("100.0"), "",
           "Linear", 2, ""});
    Float({"VltBrightness", Ref(Reg("VltBrightness", F::Brightness)), F::Brightness, false, Scaled("100.0"), "",
           "Linear", 2, ""});
    Enumeration("VltContrastMode", Ref(Reg("VltContrastMode", F::ContrastMode)));
    Float({"VltContrast", Ref(Reg("VltContrast", F::Contrast)), F::Contrast, false, Scaled("100.0"), "", "Linear", 2,
           Locked(F::ContrastLocked)});
    Float({"VltScalingFactor", Ref(Reg("VltScalingFactor", F::ScalingFactor)), F::ScalingFactor, true, Scaled("100.0"),
           "", "Linear", 2, ""});
    Enumeration("VltAdaptiveToneMappingMode", Ref(Reg("VltAdaptiveToneMappingMode", F::ToneMapping)));
    Enumeration("VltFlareRemovalAuto", Ref(Reg("VltFlareRemovalAuto", F::FlareRemoval)));
}

void DescriptionBuilder::PeriodicSignal()
{
    const std::string index = "VltPeriodicSignalSelector_Index";
    Selector("VltPeriodicSignalSelector",
             {"VltPeriodicSignalDelay", "VltPeriodicSignalSource", "VltPeriodicSignalActivation"}, true);
    const int64_t signal = EntriesOf("VltPeriodicSignalSelector").front().value;
    const auto selected = [&](const std::string &feature, Feature row) {
        return Indexed{index, {{signal, Ref(Reg(feature, row))}}, Ref(Reg(feature, row))};
    };
    Float({"VltPeriodicSignalDelay", selected("VltPeriodicSignalDelay", F::PeriodicSignalDelay), F::PeriodicSignalDelay,
           false, Scaled("1000.0"), "us", "Logarithmic", 2, ""});

    // The entries the periodic signal offers are fixed: those valid at
    // start-up.
    for (const auto &[feature, row] :
         {std::pair<std::string, Feature>{"VltPeriodicSignalSource", F::PeriodicSignalSource},
          {"VltPeriodicSignalActivation", F::PeriodicSignalActivation}}) {
        const auto &entries = EntriesOf(feature);
        for (uint32_t i = 0; i < entries.size(); ++i) {
            auto available = MakeNode<IntegerNode>(Auxiliary(feature + "_" + entries[i].name + "_Available"));
            available.number.value = Const((SpecOf(row).validEntries >> i) & 1u);
            Add(available);
        }
        Enumeration(feature, selected(feature, row), "",
                    [&](uint32_t i) { return feature + "_" + entries[i].name + "_Available"; });
    }
}

void DescriptionBuilder::DeviceControl()
{
    ConstantEnumeration("DeviceScanType", 0);
    const std::pair<const char *, Feature> texts[] = {
        {"DeviceVendorName", F::ManufacturerName},
        {"DeviceModelName", F::ModelName},
        {"DeviceManufacturerInfo", F::ManufacturerInfo},
        {"DeviceVersion", F::DeviceVersion},
        {"DeviceFirmwareVersion", F::DeviceFirmwareVersion},
        {"DeviceSerialNumber", F::SerialNumber},
        {"VltV4lDevicePath", F::DevicePath},
    };
    for (const auto &[name, row] : texts) {
        auto text = MakeNode<StringNode>(Public(name));
        text.value = Reg(name, row);
        Add(text);
    }
    Command("DeviceReset", Reg("DeviceReset", F::DeviceReset));
    for (const auto &constant : kVersionConstants)
        ConstantInteger(constant.name, constant.value);
    // The camera is reached through a transport layer of its own.
    ConstantEnumeration("DeviceTLType", EntriesOf("DeviceTLType").back().value);
    for (const auto &constant : kTransportConstants)
        ConstantInteger(constant.name, constant.value);
    ConstantEnumeration("DeviceCharacterSet", 0);
    // Feature persistence shares the register-streaming commands.
    Command("DeviceFeaturePersistenceStart", Reg("DeviceRegistersStreamingStart", F::StreamingStart),
            Locked(F::StreamingStartAvailable));
    Command("DeviceFeaturePersistenceEnd", Reg("DeviceRegistersStreamingEnd", F::StreamingEnd),
            Locked(F::StreamingEndAvailable));
    Command("DeviceRegistersStreamingStart", Reg("DeviceRegistersStreamingStart", F::StreamingStart),
            Locked(F::StreamingStartAvailable));
    Command("DeviceRegistersStreamingEnd", Reg("DeviceRegistersStreamingEnd", F::StreamingEnd),
            Locked(F::StreamingEndAvailable));
    ConstantEnumeration("DeviceRegistersEndianness", 0);
    ConstantEnumeration("ServiceBoardIdSelector", 0);
    auto &selector = std::get<EnumerationNode>(nodes_.back()).base;
    selector.toolTip = selector.description = selector.displayName = "";
}

void DescriptionBuilder::TransportLayer()
{
    auto locked = MakeNode<IntegerNode>(Public("TLParamsLocked"));
    locked.base.isLocked = Locked(F::TLParamsLockedLocked);
    locked.number.streamable = true;
    locked.number.value = Ref(Reg("TLParamsLocked", F::TLParamsLocked));
    const RegisterSpec &spec = SpecOf(F::TLParamsLocked);
    locked.number.min = Const(spec.minimum);
    locked.number.max = Const(spec.maximum);
    locked.number.inc = Const(spec.increment);
    Add(locked);
    RegisterInteger("PayloadSize", F::PayloadSize, "B");
}

// Integers over the writable numeric registers that no public feature
// reaches, with the limits of the table; the hidden ones are never available.
void DescriptionBuilder::UnreachedRegisters()
{
    registers_.SetAvailable(F::Overheat, Locked(F::OverheatAvailable));
    for (std::size_t row = 0; row < kFeatureCount; ++row) {
        const auto feature = static_cast<Feature>(row);
        const RegisterSpec &spec = SpecOf(feature);
        const bool numeric = spec.kind == RegisterKind::NumericRWUnsigned || spec.kind == RegisterKind::NumericRWSigned;
        if (spec.node == nullptr || spec.featureName != nullptr || !numeric)
            continue;
        if ((spec.shape & RegisterShape::Hidden) != 0)
            registers_.SetAvailable(feature, "BOOL_0");
        auto node = MakeNode<IntegerNode>(Auxiliary(std::string(spec.node) + "_Int"));
        node.number.value = Ref(spec.node);
        node.number.min = Const(spec.minimum);
        node.number.max = Const(spec.maximum);
        node.number.inc = Const(spec.increment);
        Add(node);
    }
}

} // namespace

std::string CameraGenApiDocument()
{
    return DescriptionBuilder().Build();
}
