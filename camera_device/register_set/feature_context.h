#pragma once

#include <array>
#include <cstdint>

#include "camera_device/register_set/feature_registers.h"
#include "camera_device/register_set/register_table.h"
#include "camera_device/runtime/runtime_mcm.h"

// The values of the register set's features. Per register: the written value
// (what the last write or start-up delivered), the current value (what a read
// returns; for the read-only registers the indicator or derived value) and,
// for the values that automatic functions change, the applied value (what
// was last sent to the camera).
class FeatureState {
public:
    int64_t Written(Feature feature) const { return values_[IndexOf(feature)].written; }
    int64_t Current(Feature feature) const { return values_[IndexOf(feature)].current; }
    int64_t Applied(Feature feature) const { return values_[IndexOf(feature)].applied; }
    void SetWritten(Feature feature, int64_t value) { values_[IndexOf(feature)].written = value; }
    void SetCurrent(Feature feature, int64_t value) { values_[IndexOf(feature)].current = value; }
    void SetApplied(Feature feature, int64_t value) { values_[IndexOf(feature)].applied = value; }
    // The value the camera accepted becomes written and current value.
    void Commit(Feature feature, int64_t value)
    {
        SetWritten(feature, value);
        SetCurrent(feature, value);
    }
    // As Commit, and the value was sent to the camera.
    void CommitApplied(Feature feature, int64_t value)
    {
        Commit(feature, value);
        SetApplied(feature, value);
    }

    bool IsOn(Feature feature) const { return Current(feature) != 0; }

    // Set between DeviceRegistersStreamingStart and DeviceRegistersStreamingEnd.
    bool registerStreaming = false;
    // The acquisition state machine is Active.
    bool acquisitionActive = false;

private:
    struct Value {
        int64_t written = 0;
        int64_t current = 0;
        int64_t applied = 0;
    };
    std::array<Value, kFeatureCount> values_{};
};

// What a group of features works on: the camera through the runtime facade,
// the register objects (flags, limits, valid entries) and the values.
struct FeatureContext {
    RuntimeMCM &camera;
    FeatureRegisters &registers;
    FeatureState &state;

    // Sets a register's write-lock flag and the indicator that its GenApi
    // node reads as its lock.
    void SetWriteLock(Feature reg, Feature indicator, bool locked)
    {
        registers.SetFlag(reg, RegisterFlag::WriteLocked, locked);
        state.SetCurrent(indicator, locked ? 1 : 0);
    }
};

// A group of features with their setters, their part of the configuration
// pass and their write locks.
class FeatureGroup {
public:
    virtual ~FeatureGroup() = default;
    virtual bool Serves(Feature feature) const = 0;
    // The setter of a register of the group outside register streaming:
    // brings the value into its limits, sends it, commits it when the camera
    // accepted it and updates what depends on it.
    virtual uint16_t Write(Feature feature, int64_t value) = 0;
    // Limits and sends the written values of the group's part of the
    // configuration pass.
    virtual void Configure() = 0;
    // Recomputes the group's write locks from the values and the
    // acquisition state.
    virtual void UpdateLocks() {}
};
