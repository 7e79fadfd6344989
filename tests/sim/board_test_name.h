#pragma once

#include <string>

#include "sim/board_profiles.h"

namespace testing_support {

// Names a parameterised test after its case's board: the board's name with
// '_' for '-', as GoogleTest allows only letters, digits and underscores.
struct BoardTestName {
    template <typename TestParamInfo>
    std::string operator()(const TestParamInfo &info) const
    {
        std::string name = sim::BoardName(info.param.kind);
        for (char &c : name)
            if (c == '-')
                c = '_';
        return name;
    }
};

} // namespace testing_support
