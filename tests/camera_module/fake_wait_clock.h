#pragma once

#include <chrono>
#include <cstddef>

#include "camera_module/wait_clock.h"
#include "sim/camera/isp_model.h"

namespace camera_module_test {

// A clock that moves only when a wait sleeps or yields, so that a wait
// reaches its time limit at once; the simulated ISP can share it.
class FakeWaitClock final : public WaitClock {
public:
    explicit FakeWaitClock(std::chrono::nanoseconds yieldStep = std::chrono::milliseconds(10)) : yieldStep_(yieldStep)
    {
    }

    TimePoint now() override { return now_; }
    void sleepFor(std::chrono::nanoseconds duration) override
    {
        now_ += duration;
        ++sleeps_;
    }
    void yield() override
    {
        now_ += yieldStep_;
        ++yields_;
    }

    sim::IspModel::Clock modelClock()
    {
        return [this] { return now_; };
    }
    std::size_t sleeps() const { return sleeps_; }
    std::size_t yields() const { return yields_; }

private:
    TimePoint now_{};
    std::chrono::nanoseconds yieldStep_;
    std::size_t sleeps_ = 0;
    std::size_t yields_ = 0;
};

} // namespace camera_module_test
