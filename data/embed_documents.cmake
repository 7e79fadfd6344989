# Writes OUTPUT, a C++ source holding the documents listed in DOCUMENTS
# (separated by "|", relative to SOURCE_DIR) as NUL-terminated byte arrays
# with their sizes and SHA-1 texts. Run with cmake -P at build time.
string(REPLACE "|" ";" documents "${DOCUMENTS}")

set(arrays "")
set(rows "")
set(index 0)
foreach(document IN LISTS documents)
  set(path "${SOURCE_DIR}/${document}")
  file(SIZE "${path}" size)
  file(SHA1 "${path}" sha1)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char document${index}[] = {\n    ${bytes}0x00};\n\n")
  string(APPEND rows "    {\"${document}\", document${index}, ${size}u, \"${sha1}\"},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time from the documents in data/; do not edit.\n\
#include \"data/embedded_documents.h\"\n\
\n\
#include <cstring>\n\
\n\
namespace {\n\
\n\
${arrays}\
const EmbeddedDocument documents[] = {\n\
${rows}\
};\n\
\n\
} // namespace\n\
\n\
const EmbeddedDocument* FindEmbeddedDocument(const char* key)\n\
{\n\
    for (const EmbeddedDocument& document : documents) {\n\
        if (key != nullptr && std::strcmp(document.key, key) == 0)\n\
            return &document;\n\
    }\n\
    return nullptr;\n\
}\n")

file(WRITE "${OUTPUT}" "${content}")
