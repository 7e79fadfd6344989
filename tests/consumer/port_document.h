#pragma once

// A module document as a GenICam consumer uses it: fetched through a port of
// the loaded library and evaluated by aravis's GenICam parser over
// GCReadPort and GCWritePort, with the register cache off, so that every
// feature access reaches the port.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <arv.h>
}

#include "gentl/gentl_api.h"
#include "tests/genicam_parser/port_device.h"
#include "tools/producer_loader/producer_library.h"

namespace consumer_test {

// A port's document: its URL record tells where it lies.
std::string ServedDocument(const consumer::ProducerFunctions &gentl, PORT_HANDLE port);

class PortDocument {
public:
    PortDocument(const consumer::ProducerFunctions &gentl, PORT_HANDLE port);
    ~PortDocument();
    PortDocument(const PortDocument &) = delete;
    PortDocument &operator=(const PortDocument &) = delete;

    const std::string &xml() const { return xml_; }

    // The names of every feature node of the document.
    std::vector<std::string> FeatureNames();
    ArvGcNode *Node(const std::string &name);

    // Whether the feature is offered to a consumer now.
    bool IsAvailable(const std::string &name);
    // Whether a consumer can read the feature now.
    bool IsReadable(ArvGcFeatureNode *feature);
    // Whether a consumer can write the feature now: not locked, and neither
    // the feature nor a node its value comes from read-only.
    bool IsWritable(ArvGcFeatureNode *feature);
    // The feature's value as text; "<failed>", with a test failure, when the
    // read fails.
    std::string Read(ArvGcFeatureNode *feature);
    // A register feature's value against the register's bytes read directly.
    void ExpectRegisterValue(ArvGcFeatureNode *feature);
    // Writes a feature's own value back; it must read the same afterwards.
    void ExpectWriteBack(ArvGcFeatureNode *feature, const std::string &value);

    // Which writable features ExpectEveryFeatureEvaluates writes back: every
    // node, or only the features the categories show a consumer (a feature's
    // lock guards the nodes beneath it, which a consumer never writes alone).
    enum class WriteBack { EveryNode, CategoryFeatures };

    // Every feature node resolves; every readable one reads, a register
    // feature as its register holds it, and a writable one takes its own value
    // back. `skipped` names features not to touch. Returns how many were read.
    size_t ExpectEveryFeatureEvaluates(WriteBack writeBack, const std::vector<std::string> &skipped = {});

    // The feature named `name` by value text: read, written (false, with a
    // test failure, when the write fails) and executed.
    std::string Value(const std::string &name);
    bool Set(const std::string &name, const std::string &value);
    bool Execute(const std::string &name);
    // The entries of an enumeration a consumer may choose now.
    std::vector<std::string> AvailableEntries(const std::string &name);
    // An integer feature's or an enumeration's value as a number.
    int64_t IntegerValue(const std::string &name);

    struct IntegerRange {
        int64_t minimum = 0;
        int64_t maximum = 0;
        int64_t increment = 1;
    };
    IntegerRange RangeOf(const std::string &name);

private:
    ArvGcFeatureNode *Feature(const std::string &name);
    // The feature's access mode with that of the node its value comes from at
    // its index's current value: the parser takes only a plain pValue's.
    ArvGcAccessMode AccessMode(ArvGcFeatureNode *feature);
    // That node, or nullptr when the feature has no index or its value at the
    // index is a constant.
    ArvGcFeatureNode *CurrentIndexedValue(ArvGcFeatureNode *feature);
    void AppendFeatureNames(ArvDomNode *parent, std::vector<std::string> &names);
    // The features every category of the document lists.
    std::set<std::string> CategoryFeatures();

    const consumer::ProducerFunctions &gentl_;
    PORT_HANDLE port_;
    std::string xml_;
    genicam_test::PortDevice device_;
    ArvGc *gc_ = nullptr;
};

} // namespace consumer_test
