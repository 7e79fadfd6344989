/*
 * Builds the register nodes of the description from the register table. Nodes() creates one node
 * at each table row's value address and one for each header word requested earlier through Limit
 * or EntryValid, then orders them all by address. Make fills each node from the table (address,
 * length, access, sign) and from RefreshOf, which decides whether the node is polled and which
 * nodes invalidate it. Trigger-block features follow rules built per selector, and every other
 * feature is looked up in ValueRefreshRules. Publish and SetAvailable change a value node's base,
 * and Value resolves names through the published map, so all these calls must happen before
 * Nodes() for the output to reflect them.
 */
#include "tools/camera_genapi_gen/register_nodes.h"

#include <algorithm>
#include <stdexcept>

#include "camera_device/registers/bool_register.h"
#include "camera_device/registers/enum_register.h"
#include "camera_device/registers/numeric_register.h"
#include "camera_device/registers/string_register.h"

namespace {

using F = Feature;
using K = RegisterKind;

// Header word i of a block sits at the block's address plus 4 * i.
constexpr uint32_t kWordLength = 4;
// The trigger type this description offers.
constexpr uint32_t kFrameStart = 3;

// When a consumer re-reads a register node: polled nodes every polling
// period, and any node as soon as one of its invalidators is written.
struct Refresh {
    // A polled node becomes NoCache with a polling time in the written XML.
    bool polled;
    std::vector<Feature> invalidators;
};

// kCached means no polling and no invalidators. kPolled means polling without invalidators.
const Refresh kCached{false, {}};
const Refresh kPolled{true, {}};

// Ending register streaming re-applies every value.
Refresh AfterStreaming(std::vector<Feature> others = {})
{
    // StreamingEnd is always put first. For example, AfterStreaming({PixelFormat}) gives {true,
    // {StreamingEnd, PixelFormat}}.
    others.insert(others.begin(), F::StreamingEnd);
    return {true, others};
}

const std::vector<Feature> kAcquisitionCommands = {F::Overheat, F::AcquisitionStop, F::AcquisitionStart};

// Appends the second list to the first, keeping order. Duplicates are not removed.
std::vector<Feature> Joined(std::vector<Feature> first, const std::vector<Feature> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The refresh rules of the registers outside the trigger blocks, by their
// value word.
const std::map<Feature, Refresh> &ValueRefreshRules()
{
    // These static locals are built once, on the first call.
    static const std::vector<Feature> kGeometry = {F::Height, F::Width, F::ScalingFactor};
    static const std::vector<Feature> kWhiteBalance = {F::BalanceWhiteAuto, F::LightSourcePreset};
    // Every feature that reaches the lookup in RefreshOf must have an entry here, or RefreshOf
    // throws. Entries are keyed by feature. Header words use these rules only through the switch
    // in RefreshOf.
    static const std::map<Feature, Refresh> rules = {
        {F::GenCPVersion, kPolled},
        {F::ManufacturerName, kPolled},
        {F::ModelName, kPolled},
        {F::DeviceVersion, kPolled},
        {F::ManufacturerInfo, kPolled},
        {F::SerialNumber, kPolled},
        {F::UserDefinedName, kPolled},
        {F::MaximumDeviceResponseTime, kPolled},
        {F::DeviceConfiguration, kPolled},
        {F::TimestampLatch, kCached},
        {F::PixelSize, AfterStreaming({F::PixelFormat})},
        {F::PixelDynamicRangeMax, AfterStreaming({F::PixelFormat})},
        {F::ScaledSensorWidth, AfterStreaming(kGeometry)},
        {F::ScaledSensorHeight, AfterStreaming(kGeometry)},
        {F::StreamingStartAvailable,
         AfterStreaming(Joined({F::StreamingStart}, Joined(kAcquisitionCommands, {F::TLParamsLocked})))},
        {F::StreamingEndAvailable,
         AfterStreaming(Joined({F::StreamingStart}, Joined(kAcquisitionCommands, {F::TLParamsLocked})))},
        {F::AcquisitionStartAvailable, AfterStreaming({F::StreamingStart})},
        {F::AcquisitionStopAvailable, AfterStreaming({F::StreamingStart})},
        {F::OverheatAvailable, AfterStreaming({F::StreamingStart})},
        {F::WidthMax, kCached},
        {F::HeightMax, kCached},
        {F::DeviceFirmwareVersion, kPolled},
        {F::DevicePath, kPolled},
        {F::PayloadSize, AfterStreaming({F::PixelFormat, F::Height, F::Width})},
        {F::PixelFormatLocked, {true, Joined(kAcquisitionCommands, {F::TLParamsLocked})}},
        {F::ExposureTimeLocked, {true, Joined(kAcquisitionCommands, {F::StreamingEnd, F::ExposureAuto})}},
        {F::GainLocked, {true, Joined(kAcquisitionCommands, {F::StreamingEnd, F::GainAuto})}},
        {F::ContrastLocked, AfterStreaming({F::ToneMapping})},
        {F::BalanceRatioRedLocked, {true, Joined(kAcquisitionCommands, Joined({F::StreamingEnd}, kWhiteBalance))}},
        {F::BalanceRatioGreenLocked, {true, Joined(kAcquisitionCommands, Joined({F::StreamingEnd}, kWhiteBalance))}},
        {F::BalanceRatioBlueLocked, {true, Joined(kAcquisitionCommands, Joined({F::StreamingEnd}, kWhiteBalance))}},
        {F::WidthLocked, {true, Joined(kAcquisitionCommands, {F::TLParamsLocked})}},
        {F::HeightLocked, {true, Joined(kAcquisitionCommands, {F::TLParamsLocked})}},
        {F::GammaLocked, AfterStreaming({F::ColorSpace})},
        {F::TLParamsLockedLocked, AfterStreaming({F::StreamingStart})},
        {F::PixelFormat, AfterStreaming()},
        {F::ExposureAuto, AfterStreaming()},
        {F::ExposureTime, AfterStreaming({F::ExposureAuto})},
        {F::Gain, AfterStreaming({F::GainAuto})},
        {F::GainAuto, AfterStreaming()},
        {F::TestPattern, AfterStreaming()},
        {F::AcquisitionFrameRate, AfterStreaming()},
        {F::AcquisitionFrameRateEnable, AfterStreaming()},
        {F::Sharpness, AfterStreaming()},
        {F::Brightness, AfterStreaming()},
        {F::ContrastMode, AfterStreaming()},
        {F::Contrast, AfterStreaming({F::ToneMapping})},
        {F::ColorSpace, AfterStreaming()},
        {F::BalanceWhiteAuto, AfterStreaming()},
        {F::BalanceRatioRed, AfterStreaming(kWhiteBalance)},
        {F::BalanceRatioGreen, AfterStreaming(kWhiteBalance)},
        {F::BalanceRatioBlue, AfterStreaming(kWhiteBalance)},
        {F::ToneMapping, AfterStreaming()},
        {F::FlareRemoval, AfterStreaming()},
        {F::VignettingCorrection, AfterStreaming()},
        {F::LightSourcePreset, AfterStreaming({F::BalanceWhiteAuto})},
        {F::Width, AfterStreaming()},
        {F::Height, AfterStreaming()},
        {F::OffsetX, AfterStreaming(Joined(kGeometry, {F::CenterX}))},
        {F::OffsetY, AfterStreaming(Joined(kGeometry, {F::CenterY}))},
        {F::AutoFunctionProfile, AfterStreaming()},
        {F::ScalingFactor, AfterStreaming({F::Height, F::Width})},
        {F::ExposureMode, AfterStreaming()},
        {F::Gamma, AfterStreaming()},
        {F::Saturation, AfterStreaming()},
        {F::TLParamsLocked, kPolled},
        {F::PeriodicSignalPeriod, kPolled},
        {F::PeriodicSignalDelay, AfterStreaming()},
        {F::PeriodicSignalSource, AfterStreaming()},
        {F::PeriodicSignalActivation, AfterStreaming()},
        {F::StreamingStart, kCached},
        {F::StreamingEnd, kCached},
        {F::AcquisitionStart, kCached},
        {F::AcquisitionStop, kCached},
        {F::Overheat, kCached},
        {F::CenterX, kCached},
        {F::CenterY, kCached},
        {F::DeviceReset, kCached},
    };
    return rules;
}

// A trigger mode is re-read when the mode of the trigger type that excludes
// it changes, and (but for the first two types) when the exposure mode does.
Refresh TriggerModeRefresh(uint32_t selector)
{
    // The table is indexed by selector, so the selector must be below kTriggerSelectors. Selector
    // 2 has an empty row, so its mode is invalidated only by StreamingEnd.
    static const std::vector<Feature> kExcludingMode[kTriggerSelectors] = {
        {TriggerModeOf(2)},
        {TriggerModeOf(2)},
        {},
        {F::ExposureMode, TriggerModeOf(5)},
        {F::ExposureMode, TriggerModeOf(5)},
        {F::ExposureMode},
        {F::ExposureMode, TriggerModeOf(8)},
        {F::ExposureMode, TriggerModeOf(8)},
        {F::ExposureMode},
    };
    // For selector 3 this gives {true, {StreamingEnd, ExposureMode, TriggerModeOf(5)}}.
    return AfterStreaming(kExcludingMode[selector]);
}

Refresh TriggerSourceRefresh(uint32_t selector)
{
    // Only the frame-start source is also re-read when the exposure mode changes.
    return selector == kFrameStart ? AfterStreaming({F::ExposureMode}) : AfterStreaming();
}

Refresh TriggerActivationRefresh(uint32_t selector)
{
    // An activation is re-read whenever its own selector's trigger source is written.
    std::vector<Feature> others = {TriggerSourceOf(selector)};
    if (selector == kFrameStart)
        others.push_back(F::ExposureMode);
    return AfterStreaming(others);
}

bool IsTriggerMode(Feature feature)
{
    // True only when TriggerModeOf, applied to the feature's own selector, returns this same
    // feature.
    return TriggerModeOf(SelectorOf(feature)) == feature;
}

// The refresh rule of a word of a block (its value for word == UINT32_MAX).
Refresh RefreshOf(Feature feature, uint32_t word)
{
    // The value word is marked by the UINT32_MAX sentinel. Any other number is the index of a
    // header word.
    const bool value = word == UINT32_MAX;
    const uint32_t selector = SelectorOf(feature);
    // Trigger-block features are handled before the table lookup, so they need no
    // ValueRefreshRules entry. Each branch returns the same rule for the value word and for every
    // header word, except that a trigger mode's header word 0 is cached.
    if (IsTriggerMode(feature)) {
        // The Off word never changes after start-up.
        constexpr uint32_t kOff = 0;
        return word == kOff ? kCached : TriggerModeRefresh(selector);
    }
    if (TriggerSourceOf(selector) == feature)
        return TriggerSourceRefresh(selector);
    if (TriggerActivationOf(selector) == feature)
        return TriggerActivationRefresh(selector);
    if (TriggerDelayOf(selector) == feature)
        return AfterStreaming();
    if (TriggerSoftwareOf(selector) == feature)
        return kCached;
    // The locked flags are polled and re-read after any acquisition command.
    if (TriggerModeLockedOf(selector) == feature || TriggerSourceLockedOf(selector) == feature)
        return {true, kAcquisitionCommands};

    const auto rule = ValueRefreshRules().find(feature);
    if (rule == ValueRefreshRules().end())
        throw std::logic_error(std::string("no refresh rule for register node ") + SpecOf(feature).node);
    // The value word uses the table rule as it stands.
    if (value)
        return rule->second;
    // Header words get their own rules here. LightSourcePreset's header words follow its value
    // rule. The Min word of OffsetX and OffsetY is cached, while their other words follow the
    // geometry. ScalingFactor's Inc word is cached, while its other words follow Height and Width.
    switch (feature) {
    case F::LightSourcePreset:
        return rule->second;
    case F::OffsetX:
    case F::OffsetY:
        return word == static_cast<uint32_t>(LimitWord::Min) ? kCached
                                                             : AfterStreaming({F::Height, F::Width, F::ScalingFactor});
    case F::ScalingFactor:
        return word == static_cast<uint32_t>(LimitWord::Inc) ? kCached : AfterStreaming({F::Height, F::Width});
    default:
        // The other limits and entry words are fixed after start-up.
        return kCached;
    }
}

uint32_t HeaderSizeOf(const RegisterSpec &spec)
{
    // A ValueOnly register keeps its value at the block start, so it has no header.
    if ((spec.shape & RegisterShape::ValueOnly) != 0)
        return 0;
    // The header size comes from the device register class for the kind. The RO kinds and any
    // other kind get 0.
    switch (spec.kind) {
    case K::NumericRWUnsigned:
    case K::NumericRWSigned:
        return NumericRWRegister<uint32_t>::kHeaderSize;
    case K::EnumRW:
        return EnumRWRegister<unsigned int>::kHeaderSize;
    case K::BoolRW:
        return BoolRWRegister::kHeaderSize;
    case K::StringRW:
        return StringRWRegister::kHeaderSize;
    default:
        return 0;
    }
}

std::string AccessOf(const RegisterSpec &spec)
{
    // The WriteOnly shape takes precedence over the kind.
    if ((spec.shape & RegisterShape::WriteOnly) != 0)
        return "WO";
    switch (spec.kind) {
    case K::NumericRWUnsigned:
    case K::NumericRWSigned:
    case K::EnumRW:
    case K::BoolRW:
    case K::StringRW:
        return "RW";
    default:
        // Every other kind is read-only.
        return "RO";
    }
}

// Flag and command registers carry no sign.
std::string SignOf(RegisterKind kind)
{
    // An empty result makes the writer omit Sign. This happens for every kind not listed here,
    // including the bool and string kinds.
    switch (kind) {
    case K::NumericRWSigned:
        return "Signed";
    case K::NumericROUnsigned:
    case K::NumericRWUnsigned:
    case K::EnumRO:
    case K::EnumRW:
        return "Unsigned";
    default:
        return "";
    }
}

bool IsText(RegisterKind kind)
{
    return kind == K::StringRO || kind == K::StringRW;
}

} // namespace

uint32_t ValueAddress(const RegisterSpec &spec)
{
    // The block address plus its header size. For example, a block at 0x100 with a 12-byte header
    // has its value at 0x10C.
    return spec.address + HeaderSizeOf(spec);
}

std::string RegisterNodes::Value(Feature feature) const
{
    // A published name takes precedence, so invalidators that refer to a published feature use the
    // name it was published under.
    const auto published = published_.find(feature);
    if (published != published_.end())
        return published->second.name;
    const char *node = SpecOf(feature).node;
    // A table row without a node cannot be referenced, and asking for one throws.
    if (node == nullptr)
        throw std::logic_error("register without a node");
    return node;
}

std::string RegisterNodes::Limit(Feature feature, LimitWord word)
{
    const RegisterSpec &spec = SpecOf(feature);
    // Only the two RW numeric kinds have limit words.
    if (spec.kind != K::NumericRWUnsigned && spec.kind != K::NumericRWSigned)
        throw std::logic_error(std::string("no limits in the block of ") + spec.node);
    // The LimitWord number chooses both the suffix and the header word index. Min is word 0 at the
    // block address, Max is word 1 at +4, and Inc is word 2 at +8.
    static const char *const kSuffix[] = {"_Min", "_Max", "_Inc"};
    const auto index = static_cast<uint32_t>(word);
    return UseHeaderWord(feature, index, kSuffix[index]);
}

std::string RegisterNodes::EntryValid(Feature feature, uint32_t entry)
{
    const RegisterSpec &spec = SpecOf(feature);
    // The entry number must be below the table's entryCount. It is also the header word index, so
    // entry 2 is read at the block address plus 8 under the name "<node>_Valid2".
    if (spec.kind != K::EnumRW || entry >= spec.entryCount)
        throw std::logic_error(std::string("no entry word ") + std::to_string(entry) + " in the block of " + spec.node);
    return UseHeaderWord(feature, entry, "_Valid" + std::to_string(entry));
}

void RegisterNodes::Publish(Feature feature, const NodeBase &base)
{
    // Publishing the same feature again replaces the earlier base.
    published_[feature] = base;
}

void RegisterNodes::SetAvailable(Feature feature, const std::string &node)
{
    available_[feature] = node;
}

std::vector<Node> RegisterNodes::Nodes() const
{
    // Each node is paired with its address so the list can be sorted before the addresses are
    // dropped.
    std::vector<std::pair<uint32_t, RegisterNode>> nodes;
    for (std::size_t row = 0; row < kFeatureCount; ++row) {
        const auto feature = static_cast<Feature>(row);
        // Table rows without a node produce nothing.
        if (SpecOf(feature).node != nullptr)
            nodes.emplace_back(ValueAddress(SpecOf(feature)), Make(feature, kValueWord));
    }
    // Only header words already requested through Limit or EntryValid get a node.
    for (const auto &[word, name] : headerWords_)
        nodes.emplace_back(SpecOf(word.first).address + kWordLength * word.second, Make(word.first, word.second));
    // The sort is stable, so nodes at the same address keep the order in which they were added:
    // value nodes in table-row order, then header words in map order.
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    std::vector<Node> result;
    for (auto &[address, node] : nodes)
        result.emplace_back(std::move(node));
    return result;
}

std::string RegisterNodes::UseHeaderWord(Feature feature, uint32_t word, const std::string &suffix)
{
    // operator[] inserts an empty name on the first request. Asking for the same word again
    // returns the stored name, so each word produces one node.
    auto &name = headerWords_[{feature, word}];
    if (name.empty())
        name = SpecOf(feature).node + suffix;
    return name;
}

RegisterNode RegisterNodes::Make(Feature feature, uint32_t word) const
{
    const RegisterSpec &spec = SpecOf(feature);
    // Invalidators are turned into names through Value, so they pick up published names.
    const Refresh refresh = RefreshOf(feature, word);
    RegisterNode node;
    node.port = kPort;
    node.polled = refresh.polled;
    for (const Feature invalidator : refresh.invalidators)
        node.invalidators.push_back(Value(invalidator));
    // Header word nodes are read-only and always carry a sign. They keep the default length of 4
    // and get neither a published base nor an availability node.
    if (word != kValueWord) {
        // at() finds the entry because Nodes() only passes words taken from headerWords_.
        node.base.name = headerWords_.at({feature, word});
        node.address = spec.address + kWordLength * word;
        node.accessMode = "RO";
        node.sign = spec.kind == K::NumericRWSigned ? "Signed" : "Unsigned";
        return node;
    }
    const auto published = published_.find(feature);
    if (published != published_.end())
        node.base = published->second;
    else
        node.base.name = spec.node;
    const auto available = available_.find(feature);
    // Applied after the published base, so this isAvailable overrides any set there.
    if (available != available_.end())
        node.base.isAvailable = available->second;
    node.text = IsText(spec.kind);
    node.address = ValueAddress(spec);
    // Text registers use the table's text length; all other registers are one word long.
    node.length = node.text ? spec.textLength : kWordLength;
    node.accessMode = AccessOf(spec);
    node.sign = SignOf(spec.kind);
    return node;
}
