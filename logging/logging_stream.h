#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "logging/logging_message.h"
#include "logging/per_thread.h"

namespace vellog_0_1_2::vellog {

class LoggingStream;

// Collects the text of one message: everything written reaches the text. A
// flush (std::endl, std::flush) hands the collected text to the owning
// LoggingStream as one message. The newline that std::endl writes with put()
// just before its flush is not part of the text; a newline streamed as text
// is. The buffer has no put area of its own, so single characters come
// through overflow one by one.
class LoggingStreamBuffer : public std::streambuf {
public:
    explicit LoggingStreamBuffer(const LoggingStream &owner);
    ~LoggingStreamBuffer() override;

protected:
    int sync() override;
    std::streamsize xsputn(const char *characters, std::streamsize count) override;
    int_type overflow(int_type character) override;

private:
    const LoggingStream &owner_;
    std::string text_;
    // The last character of text_ was written alone and was a newline.
    bool endsWithSingleNewline_ = false;
};

// The output of one logger at one level: its name, level and callback, and
// one composing stream per thread so that messages written at the same time
// on several threads never mix.
class LoggingStream {
public:
    LoggingStream(std::string name, LoggerLevel level);
    ~LoggingStream();
    LoggingStream(const LoggingStream &) = delete;
    LoggingStream &operator=(const LoggingStream &) = delete;

    // The calling thread's stream; its format flags persist between messages.
    std::ostream &ThreadStream();

    const std::string &GetName() const { return name_; }
    LoggerLevel GetLevel() const { return level_; }

    void SetCallback(LoggingCallback callback);
    LoggingCallback GetCallback() const;

    // Hands `text` to the callback as one message stamped now. An empty
    // callback throws std::bad_function_call.
    void Emit(std::string text) const;

private:
    struct ComposingStream;

    const std::string name_;
    const LoggerLevel level_;
    mutable std::mutex callbackMutex_;
    std::shared_ptr<const LoggingCallback> callback_;
    PerThread<ComposingStream> composers_;
};

// Writes the coloured prefix (seconds since the Unix epoch) and the text to
// standard error; every new stream starts with it.
void WriteToStandardErrorColoured(const LoggingMessage &message);
LoggingCallback DefaultCallback();

// Writes one complete line to a standard stream and flushes it, one line at a
// time across the whole library.
void WriteStandardStreamLine(std::ostream &stream, const std::string &line);

} // namespace vellog_0_1_2::vellog
