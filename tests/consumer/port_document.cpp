#include "tests/consumer/port_document.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace consumer_test {
namespace {

// A GError as a test failure.
bool Succeeded(GError *error, const std::string &what)
{
    if (error == nullptr)
        return true;
    ADD_FAILURE() << what << ": " << error->message;
    g_error_free(error);
    return false;
}

// The bytes of a port's register.
std::string RawRegister(const consumer::ProducerFunctions &gentl, PORT_HANDLE port, uint64_t address, uint64_t length)
{
    std::string bytes(length, '\0');
    size_t size = length;
    EXPECT_EQ(gentl.GCReadPort(port, address, bytes.data(), &size), GC_ERR_SUCCESS) << address;
    return bytes;
}

} // namespace

std::string ServedDocument(const consumer::ProducerFunctions &gentl, PORT_HANDLE port)
{
    uint64_t address = 0;
    uint64_t fileSize = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof address;
    EXPECT_EQ(gentl.GCGetPortURLInfo(port, 0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &address, &size), GC_ERR_SUCCESS);
    size = sizeof fileSize;
    EXPECT_EQ(gentl.GCGetPortURLInfo(port, 0, URL_INFO_FILE_SIZE, &type, &fileSize, &size), GC_ERR_SUCCESS);
    return RawRegister(gentl, port, address, fileSize);
}

PortDocument::PortDocument(const consumer::ProducerFunctions &gentl, PORT_HANDLE port)
    : gentl_(gentl), port_(port), xml_(ServedDocument(gentl, port)),
      device_([&gentl, port](bool write, uint64_t address, void *buffer, size_t *size) {
          return write ? gentl.GCWritePort(port, address, buffer, size) : gentl.GCReadPort(port, address, buffer, size);
      })
{
    gc_ = arv_gc_new(device_.device(), xml_.data(), xml_.size());
    arv_gc_set_register_cache_policy(gc_, ARV_REGISTER_CACHE_POLICY_DISABLE);
}

PortDocument::~PortDocument()
{
    g_object_unref(gc_);
}

std::vector<std::string> PortDocument::FeatureNames()
{
    std::vector<std::string> names;
    ArvDomElement *root = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc_));
    AppendFeatureNames(ARV_DOM_NODE(root), names);
    return names;
}

void PortDocument::AppendFeatureNames(ArvDomNode *parent, std::vector<std::string> &names)
{
    for (ArvDomNode *node = arv_dom_node_get_first_child(parent); node != nullptr;
         node = arv_dom_node_get_next_sibling(node)) {
        // A group only gathers nodes: its own are those inside it.
        if (ARV_IS_GC_GROUP_NODE(node))
            AppendFeatureNames(node, names);
        else if (ARV_IS_GC_FEATURE_NODE(node))
            names.emplace_back(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node)));
    }
}

ArvGcNode *PortDocument::Node(const std::string &name)
{
    return arv_gc_get_node(gc_, name.c_str());
}

bool PortDocument::IsAvailable(const std::string &name)
{
    ArvGcFeatureNode *feature = Feature(name);
    if (feature == nullptr)
        return false;
    GError *error = nullptr;
    const bool available = arv_gc_feature_node_is_available(feature, &error);
    return Succeeded(error, "is " + name + " available") && available;
}

bool PortDocument::IsReadable(ArvGcFeatureNode *feature)
{
    GError *error = nullptr;
    const bool implemented = arv_gc_feature_node_is_implemented(feature, &error);
    if (!Succeeded(error, "is implemented") || !implemented)
        return false;
    const bool available = arv_gc_feature_node_is_available(feature, &error);
    if (!Succeeded(error, "is available") || !available)
        return false;
    const ArvGcAccessMode mode = AccessMode(feature);
    return !ARV_IS_GC_COMMAND(feature) && !ARV_IS_GC_PORT(feature) && !ARV_IS_GC_CATEGORY(feature) &&
           (mode == ARV_GC_ACCESS_MODE_RO || mode == ARV_GC_ACCESS_MODE_RW);
}

ArvGcAccessMode PortDocument::AccessMode(ArvGcFeatureNode *feature)
{
    const ArvGcAccessMode mode = arv_gc_feature_node_get_actual_access_mode(feature);
    ArvGcFeatureNode *indexed = CurrentIndexedValue(feature);
    if (indexed == nullptr || mode != ARV_GC_ACCESS_MODE_RW)
        return mode;
    return AccessMode(indexed);
}

ArvGcFeatureNode *PortDocument::CurrentIndexedValue(ArvGcFeatureNode *feature)
{
    std::optional<gint64> index;
    for (ArvDomNode *child = arv_dom_node_get_first_child(ARV_DOM_NODE(feature)); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        if (ARV_IS_GC_INDEX_NODE(child)) {
            GError *error = nullptr;
            const gint64 value = arv_gc_index_node_get_index(ARV_GC_INDEX_NODE(child), 0, &error);
            if (Succeeded(error, "index of " + std::string(arv_gc_feature_node_get_name(feature))))
                index = value;
        }
    }
    if (!index)
        return nullptr;
    ArvGcNode *valueNode = nullptr;
    for (ArvDomNode *child = arv_dom_node_get_first_child(ARV_DOM_NODE(feature)); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        if (!ARV_IS_GC_PROPERTY_NODE(child))
            continue;
        ArvGcPropertyNode *property = ARV_GC_PROPERTY_NODE(child);
        const ArvGcPropertyNodeType type = arv_gc_property_node_get_node_type(property);
        if (ARV_IS_GC_VALUE_INDEXED_NODE(child) &&
            arv_gc_value_indexed_node_get_index(ARV_GC_VALUE_INDEXED_NODE(child)) == *index) {
            // A constant of the index is no node.
            return type == ARV_GC_PROPERTY_NODE_TYPE_P_VALUE_INDEXED
                       ? ARV_GC_FEATURE_NODE(arv_gc_property_node_get_linked_node(property))
                       : nullptr;
        }
        if (type == ARV_GC_PROPERTY_NODE_TYPE_P_VALUE_DEFAULT)
            valueNode = arv_gc_property_node_get_linked_node(property);
    }
    return valueNode != nullptr ? ARV_GC_FEATURE_NODE(valueNode) : nullptr;
}

bool PortDocument::IsWritable(ArvGcFeatureNode *feature)
{
    if (AccessMode(feature) != ARV_GC_ACCESS_MODE_RW)
        return false;
    GError *error = nullptr;
    const bool locked = arv_gc_feature_node_is_locked(feature, &error);
    return Succeeded(error, "is locked") && !locked;
}

std::string PortDocument::Read(ArvGcFeatureNode *feature)
{
    GError *error = nullptr;
    const char *value = arv_gc_feature_node_get_value_as_string(feature, &error);
    if (!Succeeded(error, std::string("read ") + arv_gc_feature_node_get_name(feature)))
        return "<failed>";
    return value != nullptr ? value : "";
}

void PortDocument::ExpectRegisterValue(ArvGcFeatureNode *feature)
{
    const std::string name = arv_gc_feature_node_get_name(feature);
    GError *error = nullptr;
    const uint64_t address = arv_gc_register_get_address(ARV_GC_REGISTER(feature), &error);
    const uint64_t length = arv_gc_register_get_length(ARV_GC_REGISTER(feature), &error);
    if (!Succeeded(error, name + " address"))
        return;
    const std::string raw = RawRegister(gentl_, port_, address, length);
    if (ARV_IS_GC_STRING(feature)) {
        const char *text = arv_gc_string_get_value(ARV_GC_STRING(feature), &error);
        if (Succeeded(error, name)) {
            EXPECT_EQ(text, raw.substr(0, raw.find('\0'))) << name;
        }
    } else if (ARV_IS_GC_INT_REG_NODE(feature) && length <= 8) {
        const gint64 value = arv_gc_integer_get_value(ARV_GC_INTEGER(feature), &error);
        uint64_t little = 0;
        for (size_t i = length; i-- > 0;)
            little = (little << 8) | static_cast<uint8_t>(raw[i]);
        if (Succeeded(error, name)) {
            EXPECT_EQ(static_cast<uint64_t>(value), little) << name << " is little-endian in the port";
        }
    }
}

void PortDocument::ExpectWriteBack(ArvGcFeatureNode *feature, const std::string &value)
{
    const std::string name = arv_gc_feature_node_get_name(feature);
    GError *error = nullptr;
    arv_gc_feature_node_set_value_from_string(feature, value.c_str(), &error);
    if (Succeeded(error, "write back " + name)) {
        EXPECT_EQ(Read(feature), value) << name;
    }
}

std::set<std::string> PortDocument::CategoryFeatures()
{
    std::set<std::string> listed;
    for (const std::string &name : FeatureNames()) {
        ArvGcNode *node = Node(name);
        if (node == nullptr || !ARV_IS_GC_CATEGORY(node))
            continue;
        for (const GSList *item = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); item != nullptr;
             item = item->next)
            listed.insert(static_cast<const char *>(item->data));
    }
    return listed;
}

size_t PortDocument::ExpectEveryFeatureEvaluates(WriteBack writeBack, const std::vector<std::string> &skipped)
{
    const std::set<std::string> shown =
        writeBack == WriteBack::CategoryFeatures ? CategoryFeatures() : std::set<std::string>{};
    const auto writesBack = [&](const std::string &name) {
        return writeBack == WriteBack::EveryNode || shown.count(name) != 0;
    };
    size_t read = 0;
    for (const std::string &name : FeatureNames()) {
        ArvGcNode *node = Node(name);
        EXPECT_NE(node, nullptr) << name;
        if (node == nullptr)
            continue;
        ArvGcFeatureNode *feature = ARV_GC_FEATURE_NODE(node);
        if (std::find(skipped.begin(), skipped.end(), name) != skipped.end() || !IsReadable(feature))
            continue;
        const std::string value = Read(feature);
        ++read;
        if (ARV_IS_GC_REGISTER(node))
            ExpectRegisterValue(feature);
        if (writesBack(name) && IsWritable(feature))
            ExpectWriteBack(feature, value);
    }
    return read;
}

ArvGcFeatureNode *PortDocument::Feature(const std::string &name)
{
    ArvGcNode *node = Node(name);
    EXPECT_NE(node, nullptr) << "no feature " << name;
    return node != nullptr ? ARV_GC_FEATURE_NODE(node) : nullptr;
}

std::string PortDocument::Value(const std::string &name)
{
    ArvGcFeatureNode *feature = Feature(name);
    return feature != nullptr ? Read(feature) : "<missing>";
}

bool PortDocument::Set(const std::string &name, const std::string &value)
{
    ArvGcFeatureNode *feature = Feature(name);
    if (feature == nullptr)
        return false;
    GError *error = nullptr;
    arv_gc_feature_node_set_value_from_string(feature, value.c_str(), &error);
    return Succeeded(error, "set " + name + " to " + value);
}

bool PortDocument::Execute(const std::string &name)
{
    ArvGcFeatureNode *feature = Feature(name);
    if (feature == nullptr)
        return false;
    if (!ARV_IS_GC_COMMAND(feature)) {
        ADD_FAILURE() << name << " is no command";
        return false;
    }
    GError *error = nullptr;
    arv_gc_command_execute(ARV_GC_COMMAND(feature), &error);
    return Succeeded(error, "execute " + name);
}

std::vector<std::string> PortDocument::AvailableEntries(const std::string &name)
{
    ArvGcFeatureNode *feature = Feature(name);
    if (feature == nullptr || !ARV_IS_GC_ENUMERATION(feature))
        return {};
    guint count = 0;
    GError *error = nullptr;
    const char **entries = arv_gc_enumeration_dup_available_string_values(ARV_GC_ENUMERATION(feature), &count, &error);
    if (!Succeeded(error, "entries of " + name))
        return {};
    std::vector<std::string> names(entries, entries + count);
    g_free(entries);
    return names;
}

int64_t PortDocument::IntegerValue(const std::string &name)
{
    ArvGcFeatureNode *feature = Feature(name);
    if (feature == nullptr)
        return -1;
    GError *error = nullptr;
    const int64_t value = ARV_IS_GC_ENUMERATION(feature)
                              ? arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(feature), &error)
                              : arv_gc_integer_get_value(ARV_GC_INTEGER(feature), &error);
    return Succeeded(error, "read " + name) ? value : -1;
}

PortDocument::IntegerRange PortDocument::RangeOf(const std::string &name)
{
    IntegerRange range;
    ArvGcFeatureNode *feature = Feature(name);
    if (feature == nullptr)
        return range;
    GError *error = nullptr;
    range.minimum = arv_gc_integer_get_min(ARV_GC_INTEGER(feature), &error);
    if (Succeeded(error, "minimum of " + name))
        range.maximum = arv_gc_integer_get_max(ARV_GC_INTEGER(feature), &error);
    if (Succeeded(error, "maximum of " + name))
        range.increment = arv_gc_integer_get_inc(ARV_GC_INTEGER(feature), &error);
    Succeeded(error, "increment of " + name);
    return range;
}

} // namespace consumer_test
