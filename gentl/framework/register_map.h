#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gentl/framework/i_register_space.h"

// The register space behind a module port. Registers are byte blocks at 64-bit
// addresses with access bits and an optional hook into the owning module. The
// module reads and writes them unchecked for its own bookkeeping; consumer
// accesses go through the checked ReadPort and WritePort, which test the
// access bits and call the hooks. Values are kept in host (little-endian)
// order. The owning module's mutex covers every call.
class CRegisterMap {
public:
    class access_error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr int32_t kReadable = 1;
    static constexpr int32_t kWritable = 2;
    static constexpr int32_t kReadOnly = kReadable;
    static constexpr int32_t kWriteOnly = kWritable;
    static constexpr int32_t kReadWrite = kReadable | kWritable;

    CRegisterMap() = default;
    CRegisterMap(const CRegisterMap &) = delete;
    CRegisterMap &operator=(const CRegisterMap &) = delete;
    virtual ~CRegisterMap();

    virtual void Clear();

    // The register's length is `length` rounded up to a multiple of 4, the
    // padding zeroed. A null source declares a register without bytes.
    virtual void DeclareRegister(uint64_t address, int32_t access, const void *source, size_t length,
                                 IRegisterSpace *hook);
    // The text and its NUL, cut to `length`.
    virtual void DeclareStringRegister(uint64_t address, int32_t access, const char *text, size_t length,
                                       IRegisterSpace *hook);
    virtual void DeclareUInt32Register(uint64_t address, int32_t access, uint32_t value, IRegisterSpace *hook);
    virtual void DeclareUInt64Register(uint64_t address, int32_t access, uint64_t value, IRegisterSpace *hook);

    // Unchecked accesses of the owning module: no access test, no hook.
    virtual void Read(uint64_t address, void *destination, size_t length);
    virtual void Write(uint64_t address, const void *source, size_t length);
    virtual void WriteString(uint64_t address, const char *text);
    virtual uint32_t ReadUInt32(uint64_t address);
    virtual void WriteUInt32(uint64_t address, uint32_t value);
    virtual void WriteUInt64(uint64_t address, uint64_t value);

    // Checked accesses of the consumer.
    virtual void ReadPort(uint64_t address, void *destination, size_t length);
    virtual void WritePort(uint64_t address, const void *source, size_t length);

    virtual void ReadRegister(uint64_t address, void *destination, size_t length, bool checked);
    virtual void WriteRegister(uint64_t address, const void *source, size_t length, bool checked);

private:
    struct Register {
        int32_t access;
        std::vector<uint8_t> bytes;
        IRegisterSpace *hook;
    };
    using RegisterTable = std::map<uint64_t, std::unique_ptr<Register>>;

    RegisterTable::iterator FindRegister(uint64_t address, bool insideAllowed);
    Register &FindAccessibleRegister(uint64_t address);
    static size_t OffsetOfRange(const Register &reg, uint64_t start, uint64_t address, size_t length,
                                const char *direction);

    RegisterTable registers_;
    std::vector<uint8_t> scratch_;
};

// Helpers for the modules' hooks: the register's bytes as one uint32 or uint64.
uint32_t GetRegisterDataUInt32(const uint8_t *pUiRegisterData, size_t uiRegisterDataSize);
void SetRegisterDataUInt32(uint32_t value, uint8_t *pUiRegisterData, size_t uiRegisterDataSize);
void SetRegisterDataUInt64(uint64_t value, uint8_t *pUiRegisterData, size_t uiRegisterDataSize);
