/*
 * Checks the generated GenICam description against its generator and against the register table.
 * Each test gets the generator's text from CameraGenApiDocument, along with a flat list of nodes
 * made by ScanNodes, a line-based scanner that relies on one element per line. The tests check
 * that the committed file matches the generated text byte for byte and that xmllint accepts it.
 * They also check the category and feature counts, that every node reference resolves, and that
 * each register node's address, length, access mode, sign and endianness agree with the
 * RegisterTable blocks.
 */
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/register_set/register_table.h"
#include "tests/camera_device/register_set_fixture.h"
#include "tools/camera_genapi_gen/camera_genapi_document.h"

namespace {

using camera_device_testing::ValueAddress;

std::string CommittedDocument()
{
    // Read in binary so line endings are compared as stored; a file that cannot be opened yields
    // an empty string, which fails the comparison.
    std::ifstream file(CAMERA_GENAPI_DOCUMENT, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A node of the document as a plain scan of its text sees it: its type, name
// and the elements directly inside it.
struct ScannedNode {
    std::string type;
    std::string name;
    // A multimap, because a tag such as pFeature may appear many times in one node.
    std::multimap<std::string, std::string> elements;

    std::string Element(const std::string &tag) const
    {
        const auto found = elements.find(tag);
        // Returns the first value for the tag, or an empty string when the node lacks it, so a
        // missing element compares equal to "".
        return found == elements.end() ? "" : found->second;
    }
};

// The document puts one element on a line; EnumEntry nodes nest in their
// enumeration.
std::vector<ScannedNode> ScanNodes(const std::string &document)
{
    static const std::set<std::string> kNodeTypes = {"Category",    "Integer",   "Float",     "Converter",
                                                     "Enumeration", "EnumEntry", "Command",   "Boolean",
                                                     "String",      "IntReg",    "StringReg", "Port"};
    static const std::regex kOpen(R"re(^\s*<(\w+) Name="([^"]+)"[^>]*>$)re");
    static const std::regex kClose(R"re(^\s*</(\w+)>$)re");
    static const std::regex kLeaf(R"re(^\s*<(\w+)(?: [^>]*)?>([^<]*)</\w+>$)re");
    // open is a stack of nodes still being read; a node moves to nodes when its close tag is seen,
    // so a nested EnumEntry comes before its enumeration.
    std::vector<ScannedNode> nodes;
    std::vector<ScannedNode> open;
    std::istringstream lines(document);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // Only the listed node types are opened; other elements with a Name attribute are not
        // tracked.
        if (std::regex_match(line, match, kOpen) && kNodeTypes.count(match[1]) != 0) {
            open.push_back({match[1], match[2], {}});
        } else if (std::regex_match(line, match, kClose) && !open.empty() && open.back().type == match[1]) {
            // A close tag counts only when it matches the innermost open node, so close tags of
            // untracked elements are passed over.
            nodes.push_back(open.back());
            open.pop_back();
        } else if (std::regex_match(line, match, kLeaf) && !open.empty()) {
            // A one-line element belongs to the innermost open node; such lines outside any open
            // node are dropped.
            open.back().elements.emplace(match[1], match[2]);
        }
    }
    return nodes;
}

class CameraGenApiDocumentTest : public ::testing::Test {
protected:
    const std::string document_ = CameraGenApiDocument();
    const std::vector<ScannedNode> nodes_ = ScanNodes(document_);
};

TEST_F(CameraGenApiDocumentTest, CommittedFileIsTheGeneratedDocument)
{
    EXPECT_TRUE(CommittedDocument() == document_)
        << CAMERA_GENAPI_DOCUMENT << " is not the generated document; regenerate it with\n"
        << "  cmake --build build --target camera_genapi_gen && build/tools/camera_genapi_gen > data/genicam.xml";
}

TEST_F(CameraGenApiDocumentTest, XmllintAcceptsTheCommittedFile)
{
    const std::string command = std::string(XMLLINT_EXECUTABLE) + " --noout '" + CAMERA_GENAPI_DOCUMENT + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(CameraGenApiDocumentTest, NamesElevenCategoriesAndEightyFivePublicFeatures)
{
    std::set<std::string> categories;
    std::multimap<std::string, std::string> members;
    for (const auto &node : nodes_) {
        if (node.type != "Category")
            continue;
        categories.insert(node.name);
        // A category's members are the targets of its pFeature elements.
        for (const auto &[tag, target] : node.elements)
            if (tag == "pFeature")
                members.emplace(node.name, target);
    }
    std::set<std::string> features;
    // Members that are themselves categories are subcategories, so only the rest count as
    // features, each name once.
    for (const auto &[category, member] : members)
        if (categories.count(member) == 0)
            features.insert(member);
    EXPECT_EQ(categories.size(), 11u);
    EXPECT_EQ(features.size(), 85u);
    // Root lists eight members directly.
    EXPECT_EQ(members.count("Root"), 8u);
}

TEST_F(CameraGenApiDocumentTest, EveryReferenceNamesANode)
{
    std::map<std::string, int> names;
    // EnumEntry names are left out of both the uniqueness count and the set of valid reference
    // targets.
    for (const auto &node : nodes_)
        if (node.type != "EnumEntry")
            ++names[node.name];
    for (const auto &[name, count] : names)
        EXPECT_EQ(count, 1) << "node " << name << " defined " << count << " times";
    for (const auto &node : nodes_)
        for (const auto &[tag, target] : node.elements)
            if (tag.size() > 1 && tag[0] == 'p' && std::isupper(static_cast<unsigned char>(tag[1]))) {
                EXPECT_EQ(names.count(target), 1u) << node.name << " <" << tag << "> names no node: " << target;
            }
}

// What the table says of the word at a register's value address.
struct ValueWord {
    std::string length;
    std::string access;
    std::string sign;
};

ValueWord ExpectedValueWord(const RegisterSpec &spec)
{
    using K = RegisterKind;
    // Strings expect their table text length and no Sign, booleans expect length 4 and no Sign,
    // and other kinds expect Unsigned unless they are NumericRWSigned; a WriteOnly shape overrides
    // the kind's access, so a NumericRWUnsigned marked WriteOnly expects WO.
    const bool text = spec.kind == K::StringRO || spec.kind == K::StringRW;
    const bool writable = spec.kind == K::NumericRWUnsigned || spec.kind == K::NumericRWSigned ||
                          spec.kind == K::EnumRW || spec.kind == K::BoolRW || spec.kind == K::StringRW;
    std::string sign;
    if (spec.kind == K::NumericRWSigned)
        sign = "Signed";
    else if (!text && spec.kind != K::BoolRO && spec.kind != K::BoolRW)
        sign = "Unsigned";
    const std::string access = (spec.shape & RegisterShape::WriteOnly) != 0 ? "WO" : writable ? "RW" : "RO";
    return {text ? std::to_string(spec.textLength) : "4", access, sign};
}

// The header words of a block: three limits of a writable numeric register,
// one validity word per entry of a writable enumeration.
bool IsHeaderWord(const RegisterSpec &spec, uint32_t offset)
{
    // Only aligned words before the value address can be header words; an offset at or past the
    // value address never is.
    if (offset % 4 != 0 || offset >= ValueAddress(spec.feature) - spec.address)
        return false;
    if (spec.kind == RegisterKind::EnumRW)
        return offset / 4 < spec.entryCount;
    return spec.kind == RegisterKind::NumericRWUnsigned || spec.kind == RegisterKind::NumericRWSigned;
}

TEST_F(CameraGenApiDocumentTest, RegisterNodesAddressTheTableBlocks)
{
    int registers = 0;
    for (const auto &node : nodes_) {
        if (node.type != "IntReg" && node.type != "StringReg")
            continue;
        ++registers;
        SCOPED_TRACE(node.name);
        EXPECT_EQ(node.Element("pPort"), "Device");
        const uint32_t address = static_cast<uint32_t>(std::stoul(node.Element("Address"), nullptr, 16));
        const RegisterSpec *block = nullptr;
        // The block is the first table row whose range, from its start address up to its value
        // address inclusive, contains the node's address.
        for (std::size_t row = 0; row < kFeatureCount && block == nullptr; ++row) {
            const RegisterSpec &spec = RegisterTable()[row];
            if (address >= spec.address && address <= ValueAddress(spec.feature))
                block = &spec;
        }
        ASSERT_NE(block, nullptr) << "no register block at " << node.Element("Address");
        if (address == ValueAddress(block->feature)) {
            const ValueWord expected = ExpectedValueWord(*block);
            EXPECT_EQ(node.Element("Length"), expected.length);
            EXPECT_EQ(node.Element("AccessMode"), expected.access);
            EXPECT_EQ(node.Element("Sign"), expected.sign);
        } else {
            // Any other address inside the block must be a header word that is read-only and four
            // bytes long.
            EXPECT_TRUE(IsHeaderWord(*block, address - block->address)) << "not a header word of " << block->node;
            EXPECT_EQ(node.Element("Length"), "4");
            EXPECT_EQ(node.Element("AccessMode"), "RO");
        }
        if (node.type == "IntReg") {
            EXPECT_EQ(node.Element("Endianess"), "LittleEndian");
        }
    }
    // Guards against the scanner finding no register nodes, which would let every check above pass
    // with nothing checked.
    EXPECT_GT(registers, 0);
}

} // namespace
