#include "isp_registers/core/register_list.h"

#include <algorithm>

namespace isp {

const RegisterDescription *findRegister(std::uint16_t address)
{
    const auto &registers = allRegisters();
    auto found =
        std::lower_bound(registers.begin(), registers.end(), address,
                         [](const RegisterDescription &entry, std::uint16_t key) { return entry.address < key; });
    return found != registers.end() && found->address == address ? &*found : nullptr;
}

} // namespace isp
