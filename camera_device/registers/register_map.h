#pragma once

#include "camera_device/registers/register.h"

enum class RegisterAccess { Read, Write };

// How a register map answers for bytes outside its entries and which GenCP
// status each register refusal becomes.
class IRegisterMapConfig {
public:
    virtual ~IRegisterMapConfig() = default;
    virtual uint16_t OnUnmappedRead() = 0;
    virtual uint16_t OnUnmappedWrite() = 0;
    // Codes other than the register refusals are returned unchanged.
    virtual uint16_t MapStatus(uint16_t status, RegisterAccess access) = 0;
};

// A policy given as tables: one GenCP status per refusal, for reads and for
// writes. A write refusal never maps to success.
class TableRegisterConfig : public IRegisterMapConfig {
public:
    static constexpr int kRefusals = RegisterAccessStatus::kLast - RegisterAccessStatus::kFirst + 1;
    using StatusTable = uint16_t[kRefusals];

    uint16_t OnUnmappedRead() override { return unmappedRead_; }
    uint16_t OnUnmappedWrite() override { return unmappedWrite_; }
    uint16_t MapStatus(uint16_t status, RegisterAccess access) override;

protected:
    TableRegisterConfig(uint16_t unmappedRead, uint16_t unmappedWrite, const StatusTable &onRead,
                        const StatusTable &onWrite);

private:
    uint16_t unmappedRead_;
    uint16_t unmappedWrite_;
    StatusTable onRead_;
    StatusTable onWrite_;
};

// The feature map's policy: reserved space and registers that are not
// implemented or not available read as zeros, so that a GenApi description
// may read them; writes to them are refused.
class DefaultRegisterConfig final : public TableRegisterConfig {
public:
    DefaultRegisterConfig();
    // The one instance used by maps built without a policy.
    static DefaultRegisterConfig &Shared();
};

// The bootstrap map's policy: every access outside a usable register is refused.
class BootstrapRegisterConfig final : public TableRegisterConfig {
public:
    BootstrapRegisterConfig();
};

struct RegisterMapEntry {
    uint32_t start;
    IRegister *reg;
};

// One address space made of register blocks and nested maps. The entries are
// sorted by start address and do not overlap; an entry's extent is its
// register's length. The map owns neither the entries, the registers nor the
// policy.
class RegisterMap final : public IRegister {
public:
    RegisterMap(uint32_t length, const RegisterMapEntry *entries, uint32_t count, IRegisterMapConfig *policy = nullptr);

    // Gaps read as zeros. Bytes are served in increasing address order and
    // the first refusal ends the access; pieces written before it stay written.
    uint16_t read(uint32_t address, void *destination, uint32_t length) override;
    uint16_t write(uint32_t address, const void *source, uint32_t length) override;
    uint32_t length() const override { return length_; }

private:
    // Serves one piece of the request: (register, offset in its block, byte
    // position in the request, byte count).
    template <typename Piece>
    uint16_t Walk(uint32_t address, uint32_t length, RegisterAccess access, Piece &&piece);
    const RegisterMapEntry *FindFirstEndingAfter(uint64_t address) const;
    uint16_t OnUnmapped(RegisterAccess access);

    uint32_t length_;
    const RegisterMapEntry *entries_;
    uint32_t count_;
    IRegisterMapConfig *policy_;
};

// The remote-device port's side of installing a register map.
class ICtrlRegisterHandler {
public:
    virtual ~ICtrlRegisterHandler() = default;
    // The handler is not owned by the receiver.
    virtual void SetRegisterHandler(IRegister *handler) = 0;
};

// The first position of value in values[0, count), or 0 when it is absent.
uint32_t FindEntryIndex(const uint32_t *values, int32_t count, uint32_t value);
// Clears table[0, tableSize) and sets table[positions[i]] to 1 for each i in
// [0, count) with flags[i] set; positions outside the table are skipped.
void MarkEntries(const uint32_t *positions, int32_t count, const uint8_t *flags, uint8_t *table, int32_t tableSize);
