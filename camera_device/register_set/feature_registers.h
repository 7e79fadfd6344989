#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "camera_device/register_set/register_table.h"
#include "camera_device/registers/register.h"

// Where the register objects of the set take their values from and hand
// written values to. Numbers, entry indices and booleans travel as int64_t;
// every call returns a register status, 0 for success.
class FeatureValueSource {
public:
    virtual ~FeatureValueSource() = default;
    virtual uint16_t ReadNumber(Feature feature, int64_t &value) = 0;
    virtual uint16_t WriteNumber(Feature feature, int64_t value) = 0;
    virtual uint16_t ReadWide(Feature feature, uint64_t &value) = 0;
    // The text stays valid until the next access of the set.
    virtual uint16_t ReadText(Feature feature, const char *&text) = 0;
    virtual uint16_t WriteText(Feature feature, const char *text) = 0;
};

struct NumericLimits {
    int64_t minimum;
    int64_t maximum;
    int64_t increment;
};

// The register objects of the set, one per table row, each typed by its
// row's kind and bound to its feature. The objects hold the flags, limits,
// valid entries and text lengths; their values live in the source.
class FeatureRegisters {
public:
    explicit FeatureRegisters(FeatureValueSource &source);
    ~FeatureRegisters();
    FeatureRegisters(const FeatureRegisters &) = delete;
    FeatureRegisters &operator=(const FeatureRegisters &) = delete;

    IRegister &Register(Feature feature) const;

    bool HasFlag(Feature feature, uint8_t flag) const;
    void SetFlag(Feature feature, uint8_t flag, bool on);

    // Numeric read-write registers only.
    NumericLimits Limits(Feature feature) const;
    void SetLimits(Feature feature, NumericLimits limits);
    // A value below the minimum becomes the minimum; otherwise it is limited
    // to the maximum and rounded down to the increment from the minimum.
    int64_t LimitToRange(Feature feature, int64_t value) const;

    // Enumeration read-write registers only.
    uint32_t ValidEntries(Feature feature) const;
    void SetValidEntries(Feature feature, uint32_t mask);
    // An entry that is not valid becomes the lowest valid one; with no valid
    // entry the value stays as it is.
    uint32_t LimitToValidEntry(Feature feature, uint32_t entry) const;

    // Text registers only.
    void SetTextLength(Feature feature, uint32_t length);

private:
    RegisterBase &Base(Feature feature) const;

    std::array<std::unique_ptr<RegisterBase>, kFeatureCount> registers_;
};

// The lowest entry of a mask, or `fallback` for an empty one.
uint32_t LowestEntry(uint32_t mask, uint32_t fallback);
bool IsEntryValid(uint32_t mask, uint32_t entry);
