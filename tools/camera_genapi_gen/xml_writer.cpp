/*
 * Builds an XML document as a string, keeping a stack of open tags that sets each line's
 * indentation. Open writes a start tag and pushes it, Close pops the stack and writes the matching
 * end tag, and Text writes a complete element on one line. Finish hands over the text only when
 * every Open has been closed.
 */
#include "tools/camera_genapi_gen/xml_writer.h"

#include <stdexcept>

namespace {

// Only &, <, > and " are escaped. Apostrophes pass through, since attribute values are always
// double-quoted.
std::string Escaped(const std::string &text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

XmlWriter::XmlWriter(const std::string &declaration) : out_(declaration + "\n") {}

void XmlWriter::Open(const std::string &tag, const Attributes &attributes)
{
    StartTag(tag, attributes);
    out_ += ">\n";
    open_.push_back(tag);
}

void XmlWriter::Close()
{
    if (open_.empty())
        throw std::logic_error("no open element to close");
    // The tag is copied before popping. Indenting after the pop puts the end tag in the same
    // column as its start tag.
    const std::string tag = open_.back();
    open_.pop_back();
    StartLine();
    out_ += "</" + tag + ">\n";
}

void XmlWriter::Text(const std::string &tag, const std::string &text, const Attributes &attributes)
{
    StartTag(tag, attributes);
    out_ += ">" + Escaped(text) + "</" + tag + ">\n";
}

std::string XmlWriter::Finish()
{
    if (!open_.empty())
        throw std::logic_error("element <" + open_.back() + "> left open");
    // Moves the buffer out, leaving the writer's own string unspecified.
    return std::move(out_);
}

void XmlWriter::StartLine()
{
    // Two spaces for each element still open.
    out_.append(2 * open_.size(), ' ');
}

void XmlWriter::StartTag(const std::string &tag, const Attributes &attributes)
{
    StartLine();
    out_ += "<" + tag;
    for (const auto &[name, value] : attributes)
        out_ += " " + name + "=\"" + Escaped(value) + "\"";
}
