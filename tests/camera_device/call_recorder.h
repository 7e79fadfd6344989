#pragma once

#include <cstdint>
#include <exception>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace camera_device_testing {

// One ordered log of calls shared by the fakes of a test, e.g.
// "grabber.SetWidth(640)" then "module.SetWidth(640)", with failures to
// inject per operation: an operation given an exception records its call and
// then throws it, on every call until healed.
class CallRecorder {
public:
    void Record(const std::string &operation, const std::string &call)
    {
        calls_.push_back(call);
        const auto failure = failures_.find(operation);
        if (failure == failures_.end())
            return;
        if (failure->second.callsBeforeFailing > 0) {
            --failure->second.callsBeforeFailing;
            return;
        }
        std::rethrow_exception(failure->second.exception);
    }

    // `operation` as "module.SetWidth" or "grabber.SetPixelFormat"; its
    // first `callsBeforeFailing` calls still succeed.
    template <typename Exception>
    void FailOn(const std::string &operation, Exception exception, int callsBeforeFailing = 0)
    {
        failures_[operation] = {std::make_exception_ptr(std::move(exception)), callsBeforeFailing};
    }
    void Heal(const std::string &operation) { failures_.erase(operation); }

    const std::vector<std::string> &Calls() const { return calls_; }
    // The calls so far; the log starts afresh.
    std::vector<std::string> Take() { return std::exchange(calls_, {}); }

private:
    struct Failure {
        std::exception_ptr exception;
        int callsBeforeFailing = 0;
    };

    std::vector<std::string> calls_;
    std::map<std::string, Failure> failures_;
};

// "prefix.Operation(a, b)" with doubles at full precision, so that a float
// widened to double shows its widening.
class CallText {
public:
    CallText(const char *prefix, const char *operation) : operation_(std::string(prefix) + "." + operation)
    {
        text_ << std::setprecision(17) << std::boolalpha << operation_ << "(";
    }

    template <typename Argument>
    CallText &operator<<(const Argument &argument)
    {
        text_ << (arguments_++ ? ", " : "") << argument;
        return *this;
    }

    const std::string &Operation() const { return operation_; }
    std::string Text() const { return text_.str() + ")"; }

private:
    std::string operation_;
    std::ostringstream text_;
    int arguments_ = 0;
};

// A PFNC code or similar as "0x1080001".
inline std::string HexText(uint32_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << value;
    return text.str();
}

} // namespace camera_device_testing
