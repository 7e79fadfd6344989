#include "camera_device/register_set/feature_registers.h"

#include <string>
#include <type_traits>
#include <utility>

#include "camera_device/registers/bool_register.h"
#include "camera_device/registers/enum_register.h"
#include "camera_device/registers/numeric_register.h"
#include "camera_device/registers/string_register.h"
#include "camera_device/registers/uint64_register.h"

namespace {

// Converts between a register's value type and the source's representation.
template <typename Base>
uint16_t ReadFrom(FeatureValueSource &source, Feature feature, typename Base::ValueType *out)
{
    using T = typename Base::ValueType;
    if constexpr (std::is_same<T, const char *>::value) {
        return source.ReadText(feature, *out);
    } else if constexpr (std::is_same<T, uint64_t>::value) {
        return source.ReadWide(feature, *out);
    } else {
        int64_t value = 0;
        const uint16_t status = source.ReadNumber(feature, value);
        *out = static_cast<T>(value);
        return status;
    }
}

template <typename Base>
class ReadOnlyFeatureRegister : public Base {
public:
    using ValueType = typename Base::ValueType;

    template <typename... BaseArgs>
    ReadOnlyFeatureRegister(FeatureValueSource &source, Feature feature, BaseArgs &&...baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), source_(source), feature_(feature)
    {
    }

    uint16_t getValue(ValueType *out) override { return ReadFrom<Base>(source_, feature_, out); }

protected:
    FeatureValueSource &source_;
    Feature feature_;
};

template <typename Base>
class WritableFeatureRegister final : public ReadOnlyFeatureRegister<Base> {
public:
    using ValueType = typename Base::ValueType;
    using ReadOnlyFeatureRegister<Base>::ReadOnlyFeatureRegister;

    uint16_t setValue(const ValueType *in) override
    {
        if constexpr (std::is_same<ValueType, const char *>::value)
            return this->source_.WriteText(this->feature_, *in);
        else
            return this->source_.WriteNumber(this->feature_, static_cast<int64_t>(*in));
    }
};

using UnsignedNumber = NumericRWRegister<unsigned int>;
using SignedNumber = NumericRWRegister<int>;
using Enumeration = EnumRWRegister<unsigned int>;

// Numeric limits and valid entries start at 0; start-up sets them.
std::unique_ptr<RegisterBase> Build(FeatureValueSource &source, const RegisterSpec &spec)
{
    const Feature f = spec.feature;
    switch (spec.kind) {
    case RegisterKind::NumericROUnsigned:
        return std::make_unique<ReadOnlyFeatureRegister<NumericRORegister<unsigned int>>>(source, f);
    case RegisterKind::NumericRWUnsigned:
        return std::make_unique<WritableFeatureRegister<UnsignedNumber>>(source, f, 0u, 0u, 0u);
    case RegisterKind::NumericRWSigned:
        return std::make_unique<WritableFeatureRegister<SignedNumber>>(source, f, 0, 0, 0);
    case RegisterKind::EnumRO:
        return std::make_unique<ReadOnlyFeatureRegister<EnumRORegister<unsigned int>>>(source, f, nullptr,
                                                                                       spec.entryCount, 0u);
    case RegisterKind::EnumRW: {
        const uint32_t *values = f == Feature::PixelFormat ? kPixelFormatCodes.data() : nullptr;
        return std::make_unique<WritableFeatureRegister<Enumeration>>(source, f, values, spec.entryCount, 0u);
    }
    case RegisterKind::BoolRO:
        return std::make_unique<ReadOnlyFeatureRegister<BoolRORegister>>(source, f);
    case RegisterKind::BoolRW:
        return std::make_unique<WritableFeatureRegister<BoolRWRegister>>(source, f, BoolAllowed::Both);
    case RegisterKind::StringRO:
        return std::make_unique<ReadOnlyFeatureRegister<StringRORegister>>(source, f);
    case RegisterKind::StringRW:
        return std::make_unique<WritableFeatureRegister<StringRWRegister>>(source, f);
    case RegisterKind::Uint64RO:
        return std::make_unique<ReadOnlyFeatureRegister<Uint64RORegister>>(source, f);
    }
    return nullptr;
}

bool IsKind(const RegisterSpec &spec, RegisterKind kind)
{
    return spec.kind == kind;
}

} // namespace

uint32_t LowestEntry(uint32_t mask, uint32_t fallback)
{
    for (uint32_t entry = 0; entry < 32; ++entry)
        if (IsEntryValid(mask, entry))
            return entry;
    return fallback;
}

bool IsEntryValid(uint32_t mask, uint32_t entry)
{
    return entry < 32 && (mask & (1u << entry)) != 0;
}

FeatureRegisters::FeatureRegisters(FeatureValueSource &source)
{
    const RegisterSpec *table = RegisterTable();
    for (std::size_t i = 0; i < kFeatureCount; ++i) {
        registers_[i] = Build(source, table[i]);
        // The block layout is fixed from the start: a map's entries must not
        // move once the map is built.
        if ((table[i].shape & RegisterShape::ValueOnly) != 0)
            registers_[i]->setFlag(RegisterFlag::ValueOnly, true);
        SetTextLength(table[i].feature, table[i].textLength);
    }
}

FeatureRegisters::~FeatureRegisters() = default;

IRegister &FeatureRegisters::Register(Feature feature) const
{
    return Base(feature);
}

RegisterBase &FeatureRegisters::Base(Feature feature) const
{
    return *registers_[IndexOf(feature)];
}

bool FeatureRegisters::HasFlag(Feature feature, uint8_t flag) const
{
    return Base(feature).hasFlag(flag);
}

void FeatureRegisters::SetFlag(Feature feature, uint8_t flag, bool on)
{
    Base(feature).setFlag(flag, on);
}

NumericLimits FeatureRegisters::Limits(Feature feature) const
{
    const RegisterSpec &spec = SpecOf(feature);
    if (IsKind(spec, RegisterKind::NumericRWUnsigned)) {
        const auto &reg = static_cast<const UnsignedNumber &>(Base(feature));
        return {reg.min(), reg.max(), reg.inc()};
    }
    if (IsKind(spec, RegisterKind::NumericRWSigned)) {
        const auto &reg = static_cast<const SignedNumber &>(Base(feature));
        return {reg.min(), reg.max(), reg.inc()};
    }
    return {0, 0, 0};
}

void FeatureRegisters::SetLimits(Feature feature, NumericLimits limits)
{
    const RegisterSpec &spec = SpecOf(feature);
    if (IsKind(spec, RegisterKind::NumericRWUnsigned))
        static_cast<UnsignedNumber &>(Base(feature))
            .setLimits(static_cast<unsigned int>(limits.minimum), static_cast<unsigned int>(limits.maximum),
                       static_cast<unsigned int>(limits.increment));
    else if (IsKind(spec, RegisterKind::NumericRWSigned))
        static_cast<SignedNumber &>(Base(feature))
            .setLimits(static_cast<int>(limits.minimum), static_cast<int>(limits.maximum),
                       static_cast<int>(limits.increment));
}

int64_t FeatureRegisters::LimitToRange(Feature feature, int64_t value) const
{
    const NumericLimits limits = Limits(feature);
    if (value < limits.minimum)
        return limits.minimum;
    if (value > limits.maximum)
        value = limits.maximum;
    if (limits.increment > 0)
        value -= (value - limits.minimum) % limits.increment;
    return value;
}

uint32_t FeatureRegisters::ValidEntries(Feature feature) const
{
    if (!IsKind(SpecOf(feature), RegisterKind::EnumRW))
        return 0;
    return static_cast<const Enumeration &>(Base(feature)).validMask();
}

void FeatureRegisters::SetValidEntries(Feature feature, uint32_t mask)
{
    if (IsKind(SpecOf(feature), RegisterKind::EnumRW))
        static_cast<Enumeration &>(Base(feature)).setValidMask(mask);
}

uint32_t FeatureRegisters::LimitToValidEntry(Feature feature, uint32_t entry) const
{
    const uint32_t mask = ValidEntries(feature);
    return IsEntryValid(mask, entry) ? entry : LowestEntry(mask, entry);
}

void FeatureRegisters::SetTextLength(Feature feature, uint32_t length)
{
    const RegisterSpec &spec = SpecOf(feature);
    if (IsKind(spec, RegisterKind::StringRO) || IsKind(spec, RegisterKind::StringRW))
        static_cast<StringRORegister &>(Base(feature)).setMaxLength(length);
}
