#pragma once

#include <string>
#include <utility>
#include <vector>

// Writes an XML document with two spaces of indentation per level: one
// element per line, text and attribute values escaped.
class XmlWriter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // Starts the document with its declaration.
    explicit XmlWriter(const std::string &declaration);

    void Open(const std::string &tag, const Attributes &attributes = {});
    void Close();
    // An element holding only text.
    void Text(const std::string &tag, const std::string &text, const Attributes &attributes = {});

    // The document; every opened element must be closed.
    std::string Finish();

private:
    void StartLine();
    void StartTag(const std::string &tag, const Attributes &attributes);

    std::string out_;
    std::vector<std::string> open_;
};
