/*
 * Tests the classes that describe GenTL URL entries. CDefaultUrlInfo formats one document's local
 * URL and answers URL_INFO queries about it. CUrlInfoVector joins such entries into a
 * NUL-separated list and forwards indexed queries. CreatePortUrlInfo maps a module's port name to
 * its embedded document, fills the document bytes and builds the URL entry. The served documents
 * are compared byte for byte with the source files under DATA_SOURCE_DIR, and their hashes with
 * the SHA-1 macros.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/embedded_documents.h"
#include "gentl/framework/url_info.h"
#include "gentl/gentl_api.h"

namespace {

// Returns the URL up to its first NUL. A failed query fails the test and yields an empty string.
std::string UrlOf(IEnumerationInfo &info)
{
    char buffer[256] = {};
    size_t size = sizeof buffer;
    int32_t type = 0;
    EXPECT_EQ(info.GetInfo(URL_INFO_URL, &type, buffer, &size), GC_ERR_SUCCESS);
    return buffer;
}

std::vector<uint8_t> SourceDocument(const std::string &name)
{
    // Binary mode keeps the bytes exactly as stored, so the comparison with the embedded copy is
    // exact.
    std::ifstream file(std::string(DATA_SOURCE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(UrlInfoTest, UrlTextIsLowerCaseHexadecimal)
{
    CDefaultUrlInfo plain("GenTLSystem.xml", 0x944, 0x4AD1, 1, 1, 0, 1, 0, false, "abc");
    // Address and size print in lowercase hex without prefix or padding: 0x944 gives 944, 0x4AD1
    // gives 4ad1. The ID is the same text.
    EXPECT_EQ(UrlOf(plain), "local:///GenTLSystem.xml;944;4ad1");
    EXPECT_STREQ(plain.GetID(), "local:///GenTLSystem.xml;944;4ad1");

    CDefaultUrlInfo versioned("RemoteDevice.xml", 0xC0000000, 0x32025, 1, 1, 0, 1, 0, true, nullptr);
    // The true flag appends the schema version query to the URL.
    EXPECT_EQ(UrlOf(versioned), "local:///RemoteDevice.xml;c0000000;32025?SchemaVersion=1.1.0");
}

TEST(UrlInfoTest, MissingHashIsAnUnknownCommand)
{
    CDefaultUrlInfo info("a.xml", 0, 1, 1, 1, 0, 1, 0, false, nullptr);
    int32_t type = -1;
    size_t size = 40;
    // With a null hash the query fails as not implemented, and sets the type to unknown and the
    // size to 0.
    EXPECT_EQ(info.GetInfo(URL_INFO_FILE_SHA1_HASH, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);

    uint64_t address = 1;
    size = sizeof address;
    // Other queries still answer, and the register address 0 overwrites the preset 1.
    EXPECT_EQ(info.GetInfo(URL_INFO_FILE_REGISTER_ADDRESS, &type, &address, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_UINT64);
    EXPECT_EQ(address, 0u);
}

TEST(UrlInfoVectorTest, UrlListAndIndexChecks)
{
    CUrlInfoVector urls;
    char buffer[64];
    size_t size = 0;
    // With a null buffer the call reports the needed size. An empty list still takes 2 bytes, its
    // two NULs.
    EXPECT_EQ(urls.GetURLList(nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 2u);
    size = sizeof buffer;
    EXPECT_EQ(urls.GetURLList(buffer, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::string(buffer, size), std::string("\0\0", 2));

    urls.Append(std::make_shared<CDefaultUrlInfo>("a.xml", 0x10, 0x20, 1, 1, 0, 1, 0, false, nullptr));
    // 20 URL characters, plus the URL's NUL and the list's closing NUL, give 22 bytes.
    const std::string expected("local:///a.xml;10;20\0\0", 22);
    size = expected.size() - 1;
    // A buffer one byte short is refused and the size is left as passed.
    EXPECT_EQ(urls.GetURLList(buffer, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(size, expected.size() - 1);
    size = sizeof buffer;
    EXPECT_EQ(urls.GetURLList(buffer, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::string(buffer, size), expected);

    int32_t type = 0;
    int32_t value = -1;
    size = sizeof value;
    EXPECT_EQ(urls.GetURLInfo(0, URL_INFO_FILE_VER_MINOR, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 1);
    // Index 1 is past the one entry. After a null entry is appended at index 1, the same call
    // becomes a general error.
    EXPECT_EQ(urls.GetURLInfo(1, URL_INFO_URL, &type, nullptr, &size), GC_ERR_INVALID_INDEX);
    urls.Append(nullptr);
    EXPECT_EQ(urls.GetURLInfo(1, URL_INFO_URL, &type, nullptr, &size), GC_ERR_ERROR);
}

TEST(CreatePortUrlInfoTest, UnknownPortNamesHaveNoDocument)
{
    std::vector<uint8_t> document{1, 2, 3};
    std::shared_ptr<IEnumerationInfo> url;
    // A null name, an unrelated name and a name one character short of a real port name all fail,
    // leaving document and url untouched, so the whole name must match.
    EXPECT_FALSE(CreatePortUrlInfo(nullptr, document, url, 0));
    EXPECT_FALSE(CreatePortUrlInfo("Port", document, url, 0));
    EXPECT_FALSE(CreatePortUrlInfo("Veltra XELO GenTL System Modul", document, url, 0));
    EXPECT_EQ(document.size(), 3u);
    EXPECT_FALSE(url);
}

// Every module document is embedded byte for byte, with the SHA-1 of those bytes.
TEST(CreatePortUrlInfoTest, ModuleDocumentsAreServedWithTheirHash)
{
    struct Case {
        const char *portName;
        const char *source;
        const char *servedName;
        uint64_t address;
        const char *sha1;
    };
    const Case cases[] = {
        {"Veltra XELO GenTL System Module", "System.xml", "GenTLSystem.xml", 0x944, SYSTEM_XML_SHA1},
        {"Veltra XELO GenTL Interface Module", "Interface.xml", "GenTLInterface.xml", 0x700, INTERFACE_XML_SHA1},
        {"Veltra XELO GenTL Device Port", "DeviceMCM.xml", "GenTLDevice.xml", 0x1000, DEVICE_XML_SHA1},
        {"Veltra XELO GenTL Stream Port", "DataStreamMCM.xml", "GenTLStream.xml", 0x1000, STREAM_XML_SHA1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.portName);
        std::vector<uint8_t> document;
        std::shared_ptr<IEnumerationInfo> url;
        ASSERT_TRUE(CreatePortUrlInfo(c.portName, document, url, c.address));
        EXPECT_TRUE(document == SourceDocument(c.source));

        char text[64] = {};
        size_t size = sizeof text;
        int32_t type = 0;
        ASSERT_EQ(url->GetInfo(URL_INFO_FILE_SHA1_HASH, &type, text, &size), GC_ERR_SUCCESS);
        EXPECT_STREQ(text, c.sha1);

        std::ostringstream expectedUrl;
        // std::hex stays in effect, so both the address and the document size print in hex, as in
        // the URL.
        expectedUrl << "local:///" << c.servedName << ';' << std::hex << c.address << ';' << document.size();
        EXPECT_EQ(UrlOf(*url), expectedUrl.str());

        const EmbeddedDocument *embedded = FindEmbeddedDocument(c.source);
        ASSERT_NE(embedded, nullptr);
        // Each embedded document has a NUL at bytes[size], just past its counted size.
        EXPECT_EQ(embedded->bytes[embedded->size], 0);

        // Preset to -1 so an unwritten version would fail the checks. The return codes of these
        // queries are not checked.
        int32_t version[3] = {-1, -1, -1};
        const int32_t commands[3] = {URL_INFO_FILE_VER_MAJOR, URL_INFO_FILE_VER_MINOR, URL_INFO_FILE_VER_SUBMINOR};
        for (int i = 0; i < 3; ++i) {
            size = sizeof version[i];
            url->GetInfo(commands[i], &type, &version[i], &size);
        }
        EXPECT_EQ(version[0], 0);
        EXPECT_EQ(version[1], 1);
        EXPECT_EQ(version[2], 0);
    }
    EXPECT_EQ(FindEmbeddedDocument("Missing.xml"), nullptr);
}

} // namespace
