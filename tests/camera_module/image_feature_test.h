#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/camera_module/started_module_test.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {

using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;

inline Strings concat(std::initializer_list<Strings> parts)
{
    Strings result;
    for (const auto &part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

// One call on the module and the ISP accesses it makes.
struct Step {
    const char *what;
    std::function<void(CameraModuleAP1302 &)> call;
    Strings accesses;
};

// A started module whose image features are set one call after another,
// each call's ISP accesses taken from the journal as short texts.
class ImageFeatureTest : public StartedModuleTest {
protected:
    // The ISP's accesses since the last call.
    Strings accesses()
    {
        Strings lines = story(model_.journal());
        model_.clearJournal();
        return lines;
    }

    // Runs the steps in order on the started module.
    void runSteps(const std::vector<Step> &steps)
    {
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            step.call(*module_);
            EXPECT_EQ(accesses(), step.accesses);
        }
    }
};

} // namespace camera_module_test
