#include "logging/logging_stream.h"

#include <chrono>
#include <iostream>

#include "logging/message_format.h"

namespace vellog_0_1_2::vellog {

std::int64_t CurrentTimeStamp()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Counted in nanoseconds and divided by 1000, so the result is whole microseconds, truncated.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 1000;
}

LoggingStreamBuffer::LoggingStreamBuffer(const LoggingStream &owner) : owner_(owner) {}

LoggingStreamBuffer::~LoggingStreamBuffer() = default;

std::streamsize LoggingStreamBuffer::xsputn(const char *characters, std::streamsize count)
{
    text_.append(characters, static_cast<std::size_t>(count));
    // A bulk write means the text no longer ends in a lone newline, so "a\n" streamed as a string
    // keeps its newline.
    endsWithSingleNewline_ = false;
    return count;
}

int LoggingStreamBuffer::sync()
{
    if (endsWithSingleNewline_) // std::endl's own newline
        text_.pop_back();
    endsWithSingleNewline_ = false;
    // A bare std::endl leaves nothing once its newline is dropped, so no message is emitted.
    if (text_.empty())
        return 0;
    std::string text = std::move(text_);
    // A moved-from string is valid but not surely empty, hence the clear before Emit; a callback
    // that logs again on this thread then starts a fresh message.
    text_.clear();
    owner_.Emit(std::move(text));
    return 0;
}

LoggingStreamBuffer::int_type LoggingStreamBuffer::overflow(int_type character)
{
    // Single characters arrive here: those inserted with the output operator
    // (the standard library writes them with put()), fill characters, and the
    // newline of std::endl.
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    const char written = traits_type::to_char_type(character);
    text_.push_back(written);
    // For << "a" << std::endl, "a" reaches xsputn, then '\n' arrives here and sets the flag, and
    // sync emits "a".
    endsWithSingleNewline_ = written == '\n';
    return character;
}

struct LoggingStream::ComposingStream {
    // The buffer is declared before the stream, so it exists before the stream takes its address
    // and is destroyed after it.
    explicit ComposingStream(const LoggingStream &owner) : buffer(owner), stream(&buffer) {}

    LoggingStreamBuffer buffer;
    std::ostream stream;
};

LoggingStream::LoggingStream(std::string name, LoggerLevel level)
    : name_(std::move(name)), level_(level), callback_(std::make_shared<const LoggingCallback>(DefaultCallback()))
{
}

LoggingStream::~LoggingStream() = default;

std::ostream &LoggingStream::ThreadStream()
{
    return composers_.Get([this] { return std::make_unique<ComposingStream>(*this); }).stream;
}

void LoggingStream::SetCallback(LoggingCallback callback)
{
    // Built before the lock is taken; the old callback ends up in replacement, which is released
    // after the lock, so its destruction runs unlocked.
    auto replacement = std::make_shared<const LoggingCallback>(std::move(callback));
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_.swap(replacement);
}

LoggingCallback LoggingStream::GetCallback() const
{
    std::lock_guard<std::mutex> lock(callbackMutex_);
    return *callback_;
}

void LoggingStream::Emit(std::string text) const
{
    std::shared_ptr<const LoggingCallback> callback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        callback = callback_;
    }
    // Called without the lock: the callback may log again or be replaced
    // meanwhile; this message still reaches the callback taken here.
    (*callback)(LoggingMessage{level_, name_, std::move(text), CurrentTimeStamp()});
}

void WriteStandardStreamLine(std::ostream &stream, const std::string &line)
{
    // Trivially destructible, so still usable by messages logged during unload.
    static std::mutex standardStreamMutex;
    std::lock_guard<std::mutex> lock(standardStreamMutex);
    stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream.flush();
}

void WriteToStandardErrorColoured(const LoggingMessage &message)
{
    // Prefix, text and newline are joined first, so that they go out as one locked write.
    WriteStandardStreamLine(std::cerr, FormatColouredMessage(message.level, message.loggerName, message.timeStamp) +
                                           message.text + "\n");
}

LoggingCallback DefaultCallback()
{
    return [](const LoggingMessage &message) { WriteToStandardErrorColoured(message); };
}

} // namespace vellog_0_1_2::vellog
