// The element order inside every node of the camera's GenApi description,
// as the GenApi 1.1 schema prescribes it: a validating consumer refuses a
// document whose nodes list their elements in another order.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "data/embedded_documents.h"

namespace {

using Order = std::vector<std::vector<std::string>>;

// Elements every node may have, in their order; each row is one position,
// the names in a row may stand in any order among themselves.
const Order kNodeElements = {{"Extension"},         {"ToolTip"},      {"Description"},  {"DisplayName"},
                             {"Visibility"},        {"DocuURL"},      {"IsDeprecated"}, {"EventID"},
                             {"pIsImplemented"},    {"pIsAvailable"}, {"pIsLocked"},    {"pBlockPolling"},
                             {"ImposedAccessMode"}, {"pError"},       {"pAlias"},       {"pCastAlias"}};

// Value elements shared by several types: the value or its pointer or index first, then indexed
// values, then defaults.
const Order kValue = {
    {"Value", "pValue", "pIndex"}, {"ValueIndexed", "pValueIndexed"}, {"ValueDefault", "pValueDefault"}};

// Elements shared by the register types, in order after the common node elements.
const Order kRegisterElements = {{"Streamable"},
                                 {"Address", "pAddress", "pIndex"},
                                 {"Length", "pLength"},
                                 {"AccessMode"},
                                 {"pPort"},
                                 {"Cachable"},
                                 {"PollingTime"},
                                 {"pInvalidator"}};

// Concatenates the row lists in argument order, so a type's order is assembled from the shared
// blocks.
Order Join(std::initializer_list<Order> parts)
{
    Order joined;
    for (const Order &part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Maps each node type name to its element order. The function-local static builds the map once, on
// first use. Group has an empty order because its children are nodes that are checked themselves
// rather than ordered.
const std::map<std::string, Order> &TypeOrders()
{
    static const std::map<std::string, Order> orders = {
        {"Category", Join({kNodeElements, {{"pFeature"}}})},
        {"Integer",
         Join({kNodeElements,
               {{"Streamable"}},
               kValue,
               {{"Min", "pMin"}, {"Max", "pMax"}, {"Inc", "pInc"}, {"Unit"}, {"Representation"}, {"pSelected"}}})},
        {"Float", Join({kNodeElements,
                        {{"Streamable"}},
                        kValue,
                        {{"Min", "pMin"},
                         {"Max", "pMax"},
                         {"Inc", "pInc"},
                         {"Unit"},
                         {"Representation"},
                         {"DisplayNotation"},
                         {"DisplayPrecision"}}})},
        {"Converter", Join({kNodeElements,
                            {{"Streamable"},
                             {"pVariable"},
                             {"Constant"},
                             {"Expression"},
                             {"FormulaTo"},
                             {"FormulaFrom"},
                             {"pValue"},
                             {"Unit"},
                             {"Representation"},
                             {"DisplayNotation"},
                             {"DisplayPrecision"},
                             {"Slope"}}})},
        {"Enumeration", Join({kNodeElements, {{"Streamable"}, {"EnumEntry"}, {"Value", "pValue"}, {"pSelected"}}})},
        {"EnumEntry", Join({kNodeElements, {{"Value"}}})},
        {"Command", Join({kNodeElements, kValue, {{"CommandValue", "pCommandValue"}}})},
        {"Boolean", Join({kNodeElements, {{"Streamable"}}, kValue, {{"OnValue"}, {"OffValue"}}})},
        {"IntReg", Join({kNodeElements, kRegisterElements, {{"Sign"}, {"Endianess"}}})},
        {"StringReg", Join({kNodeElements, kRegisterElements})},
        {"String", Join({kNodeElements, {{"Streamable"}}, kValue})},
        {"Port", kNodeElements},
        {"Group", {}},
    };
    return orders;
}

// Returns the index of the row that lists the element, or -1 when no row does. Names in one row
// share an index: for Integer, Min and pMin both give 20.
int PositionOf(const Order &order, const std::string &element)
{
    for (std::size_t i = 0; i < order.size(); ++i)
        for (const std::string &name : order[i])
            if (name == element)
                return static_cast<int>(i);
    return -1;
}

// libxml stores names as unsigned char strings; the cast reads them as char.
std::string NameOf(const xmlNode *node)
{
    return reinterpret_cast<const char *>(node->name);
}

// A missing attribute gives an empty string; the copy libxml returns is freed here.
std::string AttributeOf(xmlNode *node, const char *attribute)
{
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(attribute));
    std::string text = value != nullptr ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return text;
}

// Checks that a node's type is known and that its element children appear at non-decreasing
// positions of that type's order. For Integer, Unit at row 23 followed by Max at row 21 fails,
// while Value then pValue, both at row 17, passes.
void CheckNode(xmlNode *node, int &checked)
{
    const std::string type = NameOf(node);
    const auto order = TypeOrders().find(type);
    // An ASSERT in a void function returns from this node's check only; the remaining nodes are
    // still checked.
    ASSERT_NE(order, TypeOrders().end()) << "node type " << type << " of " << AttributeOf(node, "Name");
    ++checked;
    int last = -1;
    for (xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string element = NameOf(child);
        // Group children are nodes: each is checked recursively and skipped for ordering. An
        // Enumeration's EnumEntry children are both checked as nodes and ordered as elements.
        if (type == "Group" || (type == "Enumeration" && element == "EnumEntry")) {
            CheckNode(child, checked);
            if (type == "Group")
                continue;
        }
        const int position = PositionOf(order->second, element);
        EXPECT_GE(position, 0) << element << " in " << type << " " << AttributeOf(node, "Name");
        EXPECT_GE(position, last) << element << " out of order in " << type << " " << AttributeOf(node, "Name");
        // Because of std::max, an unknown element's -1 leaves last unchanged, so one bad element
        // does not hide later misplaced ones.
        last = std::max(last, position);
    }
}

TEST(CameraDescriptionSchema, EveryNodeListsItsElementsInSchemaOrder)
{
    const EmbeddedDocument *document = FindEmbeddedDocument("genicam.xml");
    ASSERT_NE(document, nullptr);
    // XML_PARSE_NONET stops libxml from fetching anything over the network; the name passed only
    // labels the document.
    xmlDoc *xml = xmlReadMemory(reinterpret_cast<const char *>(document->bytes), static_cast<int>(document->size),
                                "RemoteDevice.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(xml, nullptr);
    xmlNode *root = xmlDocGetRootElement(xml);
    // Every node checked below must be a direct child of the RegisterDescription root.
    ASSERT_EQ(NameOf(root), "RegisterDescription");
    int checked = 0;
    for (xmlNode *node = root->children; node != nullptr; node = node->next)
        if (node->type == XML_ELEMENT_NODE)
            CheckNode(node, checked);
    // The lower bound catches a parse that quietly reached only part of the document.
    EXPECT_GT(checked, 400);
    xmlFreeDoc(xml);
}

} // namespace
