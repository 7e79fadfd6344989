#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace platform {

// Fixed-size text fields of kernel records (a driver name, a bus, an entity
// or control name). The text ends at the first NUL or with the array; the
// kernel declares some of the arrays as bytes, some as characters.

template <typename Character, std::size_t N>
std::string KernelText(const Character (&field)[N])
{
    static_assert(sizeof(Character) == 1, "a kernel text field is an array of bytes");
    const char *text = reinterpret_cast<const char *>(field);
    return std::string(text, strnlen(text, N));
}

// Writes `text` into the field, cut short where it would leave no room for
// the terminating NUL; the rest of the field is zeroed.
template <typename Character, std::size_t N>
void SetKernelText(Character (&field)[N], const std::string &text)
{
    static_assert(sizeof(Character) == 1, "a kernel text field is an array of bytes");
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

} // namespace platform
