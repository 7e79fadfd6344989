#pragma once

#include <functional>
#include <string>
#include <utility>

#include "camera_device/registers/register.h"

// How a register's value is kept in the register object: as itself, and text
// as an owned string.
template <typename T>
struct StoredValueTraits {
    using Stored = T;
    static T View(const Stored &stored) { return stored; }
    static Stored Take(const T *in) { return *in; }
};

template <>
struct StoredValueTraits<const char *> {
    using Stored = std::string;
    static const char *View(const Stored &stored) { return stored.c_str(); }
    static Stored Take(const char *const *in) { return *in != nullptr ? Stored(*in) : Stored(); }
};

// A typed register (Base: any of the register classes) that holds its value
// itself. The register set updates the value with store(); reads show it.
template <typename Base>
class StoredRegister : public Base {
public:
    using ValueType = typename Base::ValueType;
    using Traits = StoredValueTraits<ValueType>;
    using Stored = typename Traits::Stored;

    template <typename... BaseArgs>
    explicit StoredRegister(Stored initial, BaseArgs &&...baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), value_(std::move(initial))
    {
    }

    uint16_t getValue(ValueType *out) override
    {
        *out = Traits::View(value_);
        return 0;
    }

    const Stored &value() const { return value_; }
    void store(Stored value) { value_ = std::move(value); }

private:
    Stored value_;
};

// A writable stored register whose accepted writes go to the camera through
// an apply function. The apply function may bring the value into its limits;
// the value is stored only when it returns 0 (a nonzero status, or an
// exception, leaves the stored value as it was).
template <typename Base>
class AppliedRegister final : public StoredRegister<Base> {
public:
    using typename StoredRegister<Base>::ValueType;
    using typename StoredRegister<Base>::Stored;
    using Apply = std::function<uint16_t(Stored &value)>;

    template <typename... BaseArgs>
    AppliedRegister(Stored initial, Apply apply, BaseArgs &&...baseArgs)
        : StoredRegister<Base>(std::move(initial), std::forward<BaseArgs>(baseArgs)...), apply_(std::move(apply))
    {
    }

    uint16_t setValue(const ValueType *in) override
    {
        Stored value = StoredRegister<Base>::Traits::Take(in);
        if (apply_)
            if (const uint16_t status = apply_(value))
                return status;
        this->store(std::move(value));
        return 0;
    }

private:
    Apply apply_;
};
