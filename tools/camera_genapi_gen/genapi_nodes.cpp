/*
 * Turns the GenApi node structs into XML elements through an XmlWriter. Each node type has its own
 * WriteNode overload, and all of them follow the same pattern: OpenNode writes the element and the
 * NodeBase elements, the type's own elements follow, and Close ends the element, so every Open is
 * matched within the same call. An Operand becomes either its plain tag or the same tag with a "p"
 * prefix when it names another node. Empty strings count as unset and are left out. Write(Node)
 * picks the overload with std::visit, while CategoryNode, which is not part of the Node variant,
 * has its own public Write.
 */
#include "tools/camera_genapi_gen/genapi_nodes.h"

#include <cstdio>

namespace {

// Polled registers are refreshed at this period (ms) and never cached.
constexpr int kPollingTimeMs = 1000;

// Formats as "0x" plus eight zero-padded uppercase hex digits, so 4096 becomes "0x00001000". That
// is 10 characters plus the terminator, which fits in the 16-byte buffer.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// An empty string means "not set", so the element is omitted. These fields therefore cannot
// produce an intentionally empty element.
void Optional(XmlWriter &xml, const std::string &tag, const std::string &text)
{
    if (!text.empty())
        xml.Text(tag, text);
}

// Min, Max, Inc, Value and the like: the constant element or its p-form.
void Write(XmlWriter &xml, const std::string &tag, const Operand &operand, const XmlWriter::Attributes &attributes = {})
{
    // The reference flag picks the tag. Operand::Node("WidthMax") under "Max" writes
    // <pMax>WidthMax</pMax>, while Operand::Constant(16) writes <Max>16</Max>.
    xml.Text(operand.reference ? "p" + tag : tag, operand.text, attributes);
}

void Write(XmlWriter &xml, const std::string &tag, const std::optional<Operand> &operand)
{
    if (operand)
        Write(xml, tag, *operand);
}

// Writes either a single Value or pValue, or an indexed block: pIndex first, then one ValueIndexed
// per case in vector order with its Index attribute, then ValueDefault. A case that refers to a
// node is written as pValueIndexed, and a fallback that refers to a node as pValueDefault.
void Write(XmlWriter &xml, const ValueSource &value)
{
    if (const auto *operand = std::get_if<Operand>(&value)) {
        Write(xml, "Value", *operand);
        return;
    }
    const auto &indexed = std::get<Indexed>(value);
    xml.Text("pIndex", indexed.index);
    for (const auto &[index, operand] : indexed.cases)
        Write(xml, "ValueIndexed", operand, {{"Index", std::to_string(index)}});
    Write(xml, "ValueDefault", indexed.fallback);
}

// Writes the element only when the flag is true; a false flag leaves it out.
void Streamable(XmlWriter &xml, bool streamable)
{
    if (streamable)
        xml.Text("Streamable", "Yes");
}

void Selected(XmlWriter &xml, const std::vector<std::string> &selected)
{
    for (const auto &name : selected)
        xml.Text("pSelected", name);
}

// Opens the node's element and writes the elements common to all nodes.
void OpenNode(XmlWriter &xml, const std::string &type, const NodeBase &base)
{
    // NameSpace is always written, taking NodeBase's default of "Custom" unless it has been set.
    xml.Open(type, {{"Name", base.name}, {"NameSpace", base.nameSpace}});
    Optional(xml, "ToolTip", base.toolTip);
    Optional(xml, "Description", base.description);
    Optional(xml, "DisplayName", base.displayName);
    Optional(xml, "Visibility", base.visibility);
    Optional(xml, "pIsAvailable", base.isAvailable);
    Optional(xml, "pIsLocked", base.isLocked);
    Optional(xml, "ImposedAccessMode", base.imposedAccessMode);
    Optional(xml, "pAlias", base.alias);
}

// Writes the shared number elements in a fixed order: Streamable, the value source, Min, Max, Inc,
// Unit, Representation. Any limit without a value is skipped.
void WriteNumber(XmlWriter &xml, const NumberElements &number)
{
    Streamable(xml, number.streamable);
    Write(xml, number.value);
    Write(xml, "Min", number.min);
    Write(xml, "Max", number.max);
    Write(xml, "Inc", number.inc);
    Optional(xml, "Unit", number.unit);
    Optional(xml, "Representation", number.representation);
}

void WriteNode(XmlWriter &xml, const IntegerNode &node)
{
    OpenNode(xml, "Integer", node.base);
    WriteNumber(xml, node.number);
    Selected(xml, node.selected);
    xml.Close();
}

void WriteNode(XmlWriter &xml, const FloatNode &node)
{
    OpenNode(xml, "Float", node.base);
    WriteNumber(xml, node.number);
    Optional(xml, "DisplayNotation", node.displayNotation);
    // Uses the optional's presence rather than the value, so a precision of 0 is still written as
    // "0".
    if (node.displayPrecision)
        xml.Text("DisplayPrecision", std::to_string(*node.displayPrecision));
    xml.Close();
}

void WriteNode(XmlWriter &xml, const ConverterNode &node)
{
    OpenNode(xml, "Converter", node.base);
    // Writes each constant as a Constant element with a Name attribute, in vector order, ahead of
    // the formulas.
    for (const auto &[name, value] : node.constants)
        xml.Text("Constant", value, {{"Name", name}});
    xml.Text("FormulaTo", node.formulaTo);
    xml.Text("FormulaFrom", node.formulaFrom);
    xml.Text("pValue", node.value);
    // Slope is always written; ConverterNode defaults it to "Automatic".
    xml.Text("Slope", node.slope);
    xml.Close();
}

void WriteNode(XmlWriter &xml, const EnumerationNode &node)
{
    OpenNode(xml, "Enumeration", node.base);
    Streamable(xml, node.streamable);
    // Each entry is a complete node nested inside the Enumeration element. It is opened and closed
    // before the enumeration's own value source is written.
    for (const auto &entry : node.entries) {
        OpenNode(xml, "EnumEntry", entry.base);
        xml.Text("Value", std::to_string(entry.value));
        xml.Close();
    }
    Write(xml, node.value);
    Selected(xml, node.selected);
    xml.Close();
}

void WriteNode(XmlWriter &xml, const CommandNode &node)
{
    OpenNode(xml, "Command", node.base);
    xml.Text("pValue", node.value);
    xml.Text("CommandValue", std::to_string(node.commandValue));
    xml.Close();
}

void WriteNode(XmlWriter &xml, const BooleanNode &node)
{
    OpenNode(xml, "Boolean", node.base);
    Streamable(xml, node.streamable);
    xml.Text("pValue", node.value);
    xml.Text("OnValue", std::to_string(node.onValue));
    xml.Text("OffValue", std::to_string(node.offValue));
    xml.Close();
}

void WriteNode(XmlWriter &xml, const StringNode &node)
{
    OpenNode(xml, "String", node.base);
    xml.Text("pValue", node.value);
    xml.Close();
}

void WriteNode(XmlWriter &xml, const RegisterNode &node)
{
    // The text flag picks StringReg over IntReg. It also decides below whether the integer-only
    // Sign and Endianess elements are written.
    OpenNode(xml, node.text ? "StringReg" : "IntReg", node.base);
    xml.Text("Address", Hex(node.address));
    xml.Text("Length", std::to_string(node.length));
    xml.Text("AccessMode", node.accessMode);
    xml.Text("pPort", node.port);
    // A polled register is marked as uncached and re-read every kPollingTimeMs.
    if (node.polled) {
        xml.Text("Cachable", "NoCache");
        xml.Text("PollingTime", std::to_string(kPollingTimeMs));
    }
    for (const auto &invalidator : node.invalidators)
        xml.Text("pInvalidator", invalidator);
    if (!node.text) {
        Optional(xml, "Sign", node.sign);
        // Every IntReg is declared little-endian.
        xml.Text("Endianess", "LittleEndian");
    }
    xml.Close();
}

void WriteNode(XmlWriter &xml, const PortNode &node)
{
    OpenNode(xml, "Port", node.base);
    xml.Close();
}

} // namespace

// Writes the category's features as pFeature elements, in vector order.
void Write(XmlWriter &xml, const CategoryNode &node)
{
    OpenNode(xml, "Category", node.base);
    for (const auto &feature : node.features)
        xml.Text("pFeature", feature);
    xml.Close();
}

void Write(XmlWriter &xml, const Node &node)
{
    // The generic lambda resolves to the WriteNode overload for the held alternative. Adding a
    // type to Node without adding a matching WriteNode makes this fail to compile.
    std::visit([&xml](const auto &typed) { WriteNode(xml, typed); }, node);
}

const std::string &NameOf(const Node &node)
{
    // Every alternative has a base.name. The returned reference points into the node, so it is
    // valid only while that node exists.
    return std::visit([](const auto &typed) -> const std::string & { return typed.base.name; }, node);
}
