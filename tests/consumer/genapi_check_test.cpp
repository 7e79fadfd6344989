// The module documents the built library serves, checked the way a GenICam
// consumer reads them: each is fetched through GCGetPortURLInfo and
// GCReadPort, must be well-formed XML (xmllint), and is evaluated by aravis's
// GenICam parser over GCReadPort and GCWritePort: every node resolves, every
// feature reads, every register feature reads what the port's register
// holds, and every writable feature takes its own value back.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

extern "C" {
#include <arv.h>
}

#include "tests/consumer/loaded_producer.h"
#include "tests/consumer/process_runner.h"
#include "tests/genicam_parser/port_device.h"

namespace consumer_test {
namespace {

// One access to a port of the loaded library.
int32_t AccessPort(PORT_HANDLE port, bool write, uint64_t address, void *buffer, size_t *size)
{
    const consumer::ProducerFunctions &gentl = FakeProducer();
    return write ? gentl.GCWritePort(port, address, buffer, size) : gentl.GCReadPort(port, address, buffer, size);
}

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
std::string RawRegister(PORT_HANDLE port, uint64_t address, uint64_t length)
{
    std::string bytes(length, '\0');
    size_t size = length;
    EXPECT_EQ(FakeProducer().GCReadPort(port, address, bytes.data(), &size), GC_ERR_SUCCESS) << address;
    return bytes;
}

// A module port's document: its URL record tells where it lies.
std::string ServedDocument(PORT_HANDLE port)
{
    const consumer::ProducerFunctions &gentl = FakeProducer();
    uint64_t address = 0;
    uint64_t fileSize = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof address;
    EXPECT_EQ(gentl.GCGetPortURLInfo(port, 0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &address, &size), GC_ERR_SUCCESS);
    size = sizeof fileSize;
    EXPECT_EQ(gentl.GCGetPortURLInfo(port, 0, URL_INFO_FILE_SIZE, &type, &fileSize, &size), GC_ERR_SUCCESS);
    return RawRegister(port, address, fileSize);
}

// One document over one port, evaluated node by node.
class PortDocument {
public:
    explicit PortDocument(PORT_HANDLE port)
        : port_(port), xml_(ServedDocument(port)),
          device_([port](bool write, uint64_t address, void *buffer, size_t *size) {
              return AccessPort(port, write, address, buffer, size);
          })
    {
        gc_ = arv_gc_new(device_.device(), xml_.data(), xml_.size());
        arv_gc_set_register_cache_policy(gc_, ARV_REGISTER_CACHE_POLICY_DISABLE);
    }
    ~PortDocument() { g_object_unref(gc_); }
    PortDocument(const PortDocument &) = delete;
    PortDocument &operator=(const PortDocument &) = delete;

    const std::string &xml() const { return xml_; }

    // The names of every feature node of the document.
    std::vector<std::string> FeatureNames()
    {
        std::vector<std::string> names;
        ArvDomElement *root = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc_));
        for (ArvDomNode *node = arv_dom_node_get_first_child(ARV_DOM_NODE(root)); node != nullptr;
             node = arv_dom_node_get_next_sibling(node)) {
            if (ARV_IS_GC_FEATURE_NODE(node))
                names.emplace_back(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node)));
        }
        return names;
    }

    ArvGcNode *Node(const std::string &name) { return arv_gc_get_node(gc_, name.c_str()); }

    // Whether a consumer can read the feature now.
    bool IsReadable(ArvGcFeatureNode *feature)
    {
        GError *error = nullptr;
        const bool implemented = arv_gc_feature_node_is_implemented(feature, &error);
        if (!Succeeded(error, "is implemented") || !implemented)
            return false;
        const bool available = arv_gc_feature_node_is_available(feature, &error);
        if (!Succeeded(error, "is available") || !available)
            return false;
        const ArvGcAccessMode mode = arv_gc_feature_node_get_actual_access_mode(feature);
        return !ARV_IS_GC_COMMAND(feature) && !ARV_IS_GC_PORT(feature) && !ARV_IS_GC_CATEGORY(feature) &&
               (mode == ARV_GC_ACCESS_MODE_RO || mode == ARV_GC_ACCESS_MODE_RW);
    }

    std::string Read(ArvGcFeatureNode *feature)
    {
        GError *error = nullptr;
        const char *value = arv_gc_feature_node_get_value_as_string(feature, &error);
        if (!Succeeded(error, std::string("read ") + arv_gc_feature_node_get_name(feature)))
            return "<failed>";
        return value != nullptr ? value : "";
    }

    // A register feature's value against the register's bytes read directly.
    void ExpectRegisterValue(ArvGcFeatureNode *feature)
    {
        const std::string name = arv_gc_feature_node_get_name(feature);
        GError *error = nullptr;
        const uint64_t address = arv_gc_register_get_address(ARV_GC_REGISTER(feature), &error);
        const uint64_t length = arv_gc_register_get_length(ARV_GC_REGISTER(feature), &error);
        if (!Succeeded(error, name + " address"))
            return;
        const std::string raw = RawRegister(port_, address, length);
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

    // Writes a feature's own value back; it must read the same afterwards.
    void ExpectWriteBack(ArvGcFeatureNode *feature, const std::string &value)
    {
        const std::string name = arv_gc_feature_node_get_name(feature);
        GError *error = nullptr;
        arv_gc_feature_node_set_value_from_string(feature, value.c_str(), &error);
        if (Succeeded(error, "write back " + name)) {
            EXPECT_EQ(Read(feature), value) << name;
        }
    }

private:
    PORT_HANDLE port_;
    std::string xml_;
    genicam_test::PortDevice device_;
    ArvGc *gc_ = nullptr;
};

class ServedDocuments : public OpenSystemTest {
protected:
    void SetUp() override
    {
        OpenSystemTest::SetUp();
        IF_HANDLE hIface = OpenInterfaceWithDevices();
        DEV_HANDLE hDevice = OpenDevice(hIface, kSecondDeviceID);
        ports_ = {{"system", hTL_}, {"interface", hIface}, {"device", hDevice}, {"stream", OpenStream(hDevice)}};
    }

    std::vector<std::pair<const char *, PORT_HANDLE>> ports_;
};

TEST_F(ServedDocuments, AreWellFormedXml)
{
    for (const auto &[module, port] : ports_) {
        char path[] = "/tmp/served_documentXXXXXX";
        const int descriptor = ::mkstemp(path);
        ASSERT_GE(descriptor, 0);
        ::close(descriptor);
        std::ofstream(path, std::ios::binary) << ServedDocument(port);
        const ProcessResult result = RunProcess({XMLLINT_PATH, "--noout", path});
        ::unlink(path);
        EXPECT_EQ(result.exitStatus, 0) << module << "\n" << result.standardError;
    }
}

TEST_F(ServedDocuments, EveryNodeEvaluatesOverTheProducersPorts)
{
    for (const auto &[module, port] : ports_) {
        SCOPED_TRACE(module);
        PortDocument document(port);
        const std::vector<std::string> names = document.FeatureNames();
        EXPECT_GT(names.size(), 10u);
        size_t read = 0;
        for (const std::string &name : names) {
            ArvGcNode *node = document.Node(name);
            ASSERT_NE(node, nullptr) << name;
            ArvGcFeatureNode *feature = ARV_GC_FEATURE_NODE(node);
            // The data of an event is read from the event, not from the port.
            if (name == "EventDeviceLost" || !document.IsReadable(feature))
                continue;
            const std::string value = document.Read(feature);
            ++read;
            if (ARV_IS_GC_REGISTER(node))
                document.ExpectRegisterValue(feature);
            if (arv_gc_feature_node_get_actual_access_mode(feature) == ARV_GC_ACCESS_MODE_RW)
                document.ExpectWriteBack(feature, value);
        }
        EXPECT_GT(read, 5u);
    }
}

TEST_F(ServedDocuments, FeaturesShowWhatTheModulesTell)
{
    PortDocument system(ports_[0].second);
    arv_gc_feature_node_set_value_from_string(ARV_GC_FEATURE_NODE(system.Node("InterfaceSelector")), "0", nullptr);
    const auto read = [](PortDocument &document, const char *name) {
        return document.Read(ARV_GC_FEATURE_NODE(document.Node(name)));
    };
    const std::string tlID = QueryText([&](char *text, size_t *size) {
        INFO_DATATYPE type = 0;
        return gentl_.TLGetInfo(hTL_, TL_INFO_ID, &type, text, size);
    });
    EXPECT_EQ(read(system, "TLID"), tlID);
    EXPECT_EQ(read(system, "TLFileName"), "VeltraXeloGenTL-fake.cti");
    EXPECT_EQ(read(system, "TLPath"), FAKE_PRODUCER_LIBRARY_PATH);
    EXPECT_EQ(read(system, "TLType"), "Custom");
    EXPECT_EQ(read(system, "InterfaceID"), kInterfaceID);
    EXPECT_EQ(read(system, "InterfaceDisplayName"), "MIPI CSI-2");

    PortDocument interface(ports_[1].second);
    arv_gc_feature_node_set_value_from_string(ARV_GC_FEATURE_NODE(interface.Node("DeviceSelector")), "1", nullptr);
    EXPECT_EQ(read(interface, "DeviceID"), kSecondDeviceID);
    EXPECT_EQ(read(interface, "DeviceSerialNumber"), "FAKE0002");
    EXPECT_EQ(read(interface, "DeviceAccessStatus"), "ReadWrite");

    PortDocument device(ports_[2].second);
    EXPECT_EQ(read(device, "DeviceID"), kSecondDeviceID);
    EXPECT_EQ(read(device, "DeviceSerialNumber"), "FAKE0002");

    PortDocument stream(ports_[3].second);
    EXPECT_EQ(read(stream, "StreamID"), "Stream0");
}

} // namespace
} // namespace consumer_test
