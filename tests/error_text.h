#pragma once

#include <exception>
#include <string>

namespace testing_support {

// The text of what `function` throws, or "no error".
template <typename Function>
std::string errorTextOf(Function function)
{
    try {
        function();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

} // namespace testing_support
