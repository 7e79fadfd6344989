#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "camera_device/register_set/register_table.h"
#include "tools/camera_genapi_gen/genapi_nodes.h"

// A word of a register block that the description reads: the value, a limit
// of a numeric register or the availability of an enumeration entry.
enum class LimitWord : uint32_t { Min = 0, Max = 1, Inc = 2 };

// The register nodes of the camera's description, taken from the register
// table: the node at each register's value address, and the header words of
// a block as far as features ask for them. Addresses, lengths, access modes
// and signs come from the table; polling and invalidators from the
// description's refresh rules.
class RegisterNodes {
public:
    // The port node every register node addresses.
    static constexpr const char *kPort = "Device";

    // The node at the register's value address.
    std::string Value(Feature feature) const;
    // The node over a limit word of a numeric register's header.
    std::string Limit(Feature feature, LimitWord word);
    // The node over the word of an enumeration register's header that tells
    // whether entry `entry` may be written.
    std::string EntryValid(Feature feature, uint32_t entry);

    // A public feature that is the register node itself (the text features):
    // the node takes the feature's name and texts.
    void Publish(Feature feature, const NodeBase &base);
    // Makes a value node available only while `node` is nonzero.
    void SetAvailable(Feature feature, const std::string &node);

    // All value nodes and the header words asked for, in address order.
    std::vector<Node> Nodes() const;

private:
    // Header word i of a block, or its value for kValueWord.
    static constexpr uint32_t kValueWord = UINT32_MAX;
    using Word = std::pair<Feature, uint32_t>;

    std::string UseHeaderWord(Feature feature, uint32_t word, const std::string &suffix);
    RegisterNode Make(Feature feature, uint32_t word) const;

    std::map<Word, std::string> headerWords_;
    std::map<Feature, NodeBase> published_;
    std::map<Feature, std::string> available_;
};

// The address of a register's value: its block start plus the header of its
// kind.
uint32_t ValueAddress(const RegisterSpec &spec);
