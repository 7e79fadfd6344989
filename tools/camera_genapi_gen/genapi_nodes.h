#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tools/camera_genapi_gen/xml_writer.h"

// The GenApi node types of the camera's description. Each Write function
// emits a node's elements in the order the GenApi 1.1 schema requires, so a
// node cannot be written out of order.

// A constant (Value, Min, ...) or a reference to another node (pValue,
// pMin, ...).
struct Operand {
    std::string text;
    bool reference = false;

    static Operand Constant(int64_t value) { return {std::to_string(value), false}; }
    static Operand Constant(std::string text) { return {std::move(text), false}; }
    static Operand Node(std::string name) { return {std::move(name), true}; }
};

// A value chosen by an index node: one operand per index value and a default
// for any other index.
struct Indexed {
    std::string index;
    std::vector<std::pair<int64_t, Operand>> cases;
    Operand fallback;
};

using ValueSource = std::variant<Operand, Indexed>;

// The elements every node may carry, in schema order.
struct NodeBase {
    std::string name;
    std::string nameSpace = "Custom";
    std::string toolTip;
    std::string description;
    std::string displayName;
    std::string visibility;
    std::string isAvailable;
    std::string isLocked;
    std::string imposedAccessMode;
    std::string alias;
};

struct CategoryNode {
    NodeBase base;
    std::vector<std::string> features;
};

// The value and limits that Integer and Float nodes share.
struct NumberElements {
    bool streamable = false;
    ValueSource value;
    std::optional<Operand> min, max, inc;
    std::string unit;
    std::string representation;
};

struct IntegerNode {
    NodeBase base;
    NumberElements number;
    std::vector<std::string> selected;
};

struct FloatNode {
    NodeBase base;
    NumberElements number;
    std::string displayNotation;
    std::optional<int> displayPrecision;
};

struct ConverterNode {
    NodeBase base;
    std::vector<std::pair<std::string, std::string>> constants;
    std::string formulaTo;
    std::string formulaFrom;
    std::string value;
    std::string slope = "Automatic";
};

struct EnumEntryNode {
    NodeBase base;
    int64_t value = 0;
};

struct EnumerationNode {
    NodeBase base;
    bool streamable = false;
    std::vector<EnumEntryNode> entries;
    ValueSource value;
    std::vector<std::string> selected;
};

struct CommandNode {
    NodeBase base;
    std::string value;
    int64_t commandValue = 1;
};

struct BooleanNode {
    NodeBase base;
    bool streamable = false;
    std::string value;
    int64_t onValue = 1;
    int64_t offValue = 0;
};

// A text feature over a StringReg.
struct StringNode {
    NodeBase base;
    std::string value;
};

// An IntReg, or a StringReg when text is set.
struct RegisterNode {
    NodeBase base;
    bool text = false;
    uint32_t address = 0;
    uint32_t length = 4;
    std::string accessMode;
    std::string port;
    bool polled = false;
    std::vector<std::string> invalidators;
    // IntReg only; empty for the flag and command registers.
    std::string sign;
};

struct PortNode {
    NodeBase base;
};

// A node of the given type with the given common elements.
template <typename NodeType>
NodeType MakeNode(NodeBase base)
{
    NodeType node;
    node.base = std::move(base);
    return node;
}

using Node = std::variant<IntegerNode, FloatNode, ConverterNode, EnumerationNode, CommandNode, BooleanNode, StringNode,
                          RegisterNode, PortNode>;

void Write(XmlWriter &xml, const CategoryNode &node);
void Write(XmlWriter &xml, const Node &node);

// The name of a node.
const std::string &NameOf(const Node &node);
