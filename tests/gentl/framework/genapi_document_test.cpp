// The module documents evaluated by a GenICam parser against the modules'
// own ports: every feature reachable from Root must read through the port.

#include <gtest/gtest.h>

extern "C" {
#include <arv.h>
}

#include <set>
#include <string>
#include <vector>

#include "fake_modules.h"
#include "gentl/framework/interface_info.h"
#include "gentl/framework/register_map.h"
#include "gentl/framework/url_info.h"
#include "gentl/framework/system_info.h"
#include "gentl/framework/system_mcm.h"
#include "port_access.h"
#include "product_identity.h"
#include "tests/genicam_parser/port_device.h"

namespace {

// The document a port serves, read through the port at its URL's address.
std::string ServedDocument(IPort &port)
{
    // Asks URL 0 for the register address and the file size, then reads exactly that many bytes
    // from that address. If a query fails, the test is marked failed but the read still runs with
    // whatever address and size are left, and a zero size gives an empty document.
    uint64_t address = 0;
    uint64_t fileSize = 0;
    int32_t type = 0;
    size_t size = sizeof address;
    EXPECT_EQ(port.GetPortURLInfo(0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &address, &size), GC_ERR_SUCCESS);
    size = sizeof fileSize;
    EXPECT_EQ(port.GetPortURLInfo(0, URL_INFO_FILE_SIZE, &type, &fileSize, &size), GC_ERR_SUCCESS);
    std::string document(fileSize, '\0');
    size = document.size();
    EXPECT_EQ(port.ReadPort(address, document.data(), &size), GC_ERR_SUCCESS);
    return document;
}

class GenApiDocument {
public:
    explicit GenApiDocument(IPort &port)
        : device_([&port](bool write, uint64_t address, void *buffer, size_t *size) {
              return write ? port.WritePort(address, buffer, size) : port.ReadPort(address, buffer, size);
          })
    {
        const std::string xml = ServedDocument(port);
        gc_ = arv_gc_new(device_.device(), xml.data(), xml.size());
        // With the register cache disabled, every feature read goes back through the port, so a
        // value read after a write, or after the module changed it, reflects the module rather
        // than a cached copy.
        arv_gc_set_register_cache_policy(gc_, ARV_REGISTER_CACHE_POLICY_DISABLE);
    }
    ~GenApiDocument() { g_object_unref(gc_); }
    // Copying is deleted because each copy would release the same gc_ in its destructor.
    GenApiDocument(const GenApiDocument &) = delete;
    GenApiDocument &operator=(const GenApiDocument &) = delete;

    ArvGcFeatureNode *Feature(const char *name)
    {
        ArvGcNode *node = arv_gc_get_node(gc_, name);
        EXPECT_NE(node, nullptr) << name;
        return ARV_GC_FEATURE_NODE(node);
    }

    std::string Read(const char *name)
    {
        GError *error = nullptr;
        const char *value = arv_gc_feature_node_get_value_as_string(Feature(name), &error);
        // A null string from the parser becomes "", so a failed read yields "" together with the
        // reported error.
        return Result(name, error, value != nullptr ? value : "");
    }

    void Write(const char *name, const char *value)
    {
        GError *error = nullptr;
        arv_gc_feature_node_set_value_from_string(Feature(name), value, &error);
        Result(name, error, "");
    }

    void Execute(const char *name)
    {
        GError *error = nullptr;
        arv_gc_command_execute(ARV_GC_COMMAND(Feature(name)), &error);
        Result(name, error, "");
    }

    // Reads every implemented feature below Root but the commands; returns
    // the names read.
    std::set<std::string> ReadAll(const std::set<std::string> &skipped)
    {
        std::set<std::string> read;
        Walk("Root", skipped, read);
        return read;
    }

    bool HasPortNode(const std::string &name)
    {
        ArvGcNode *node = arv_gc_get_node(gc_, name.c_str());
        return node != nullptr && ARV_IS_GC_PORT(node);
    }

private:
    std::string Result(const char *name, GError *error, const std::string &value)
    {
        // Turns a parser error into a non-fatal test failure that names the feature, then frees
        // the error; the caller's value passes through unchanged.
        if (error != nullptr) {
            ADD_FAILURE() << name << ": " << error->message;
            g_clear_error(&error);
        }
        return value;
    }

    void Walk(const char *name, const std::set<std::string> &skipped, std::set<std::string> &read)
    {
        // ASSERT_NE returns only from this call, so a missing node fails the test while the walk
        // of its siblings goes on.
        ArvGcNode *node = arv_gc_get_node(gc_, name);
        ASSERT_NE(node, nullptr) << name;
        // Categories are walked recursively and are never counted themselves, so the returned set
        // holds only leaf features; commands, listed names and features the parser reports as
        // unimplemented are not read either.
        if (ARV_IS_GC_CATEGORY(node)) {
            for (const GSList *item = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); item; item = item->next)
                Walk(static_cast<const char *>(item->data), skipped, read);
            return;
        }
        if (skipped.count(name) != 0 || ARV_IS_GC_COMMAND(node) ||
            !arv_gc_feature_node_is_implemented(ARV_GC_FEATURE_NODE(node), nullptr))
            return;
        Read(name);
        read.insert(name);
    }

    genicam_test::PortDevice device_;
    ArvGc *gc_ = nullptr;
};

TEST(GenApiDocumentTest, SystemDocumentMatchesTheSystemPort)
{
    InstallProductIdentity();
    auto system = std::make_shared<SystemMCM>(CreateSystemInfo(), fakes::MakeInterfaceFactory({}));
    ASSERT_EQ(system->Open(), GC_ERR_SUCCESS);
    {
        GenApiDocument document(*system);
        // The port node named in the document must match the port name the module itself reports.
        EXPECT_TRUE(document.HasPortNode(port_access::PortInfoText(*system, PORT_INFO_PORTNAME)));
        // With an interface factory over no cameras, 15 readable features are expected below Root.
        EXPECT_EQ(document.ReadAll({}).size(), 15u);
        EXPECT_EQ(document.Read("TLVendorName"), "Veltra");
        EXPECT_EQ(document.Read("TLType"), "Custom");
        EXPECT_EQ(document.Read("GenTLVersionMinor"), "5");

        // The interface list is updated through the document's own command before interface 0 is
        // selected.
        document.Execute("InterfaceUpdateList");
        document.Write("InterfaceSelector", "0");
        EXPECT_EQ(document.Read("InterfaceDisplayName"), "MIPI CSI-2");

        char id[256] = {};
        size_t size = sizeof id;
        int32_t type = 0;
        ASSERT_EQ(system->GetInfo(TL_INFO_ID, &type, id, &size), GC_ERR_SUCCESS);
        // TLID must equal the ID the system reports through GetInfo, compared as text up to the
        // first NUL.
        EXPECT_EQ(document.Read("TLID"), id);
    }
    system->Close();
}

TEST(GenApiDocumentTest, InterfaceDocumentMatchesTheInterfacePort)
{
    auto camera = fakes::MakeDeviceInfo("9");
    auto info =
        std::make_shared<CDefaultInterfaceInfo>("Veltra XELO GenTL Interface Module", "Custom", "MIPI CSI-2", 5);
    // The interface gets no system handle; its document is read through its own port.
    auto module = std::make_shared<fakes::FakeInterface>(info, nullptr, std::vector{camera});
    ASSERT_EQ(module->Open(), GC_ERR_SUCCESS);
    {
        GenApiDocument document(*module);
        EXPECT_TRUE(document.HasPortNode(port_access::PortInfoText(*module, PORT_INFO_PORTNAME)));
        // The camera is listed by the document's update command before index 0 is selected, so the
        // selected-device features read the camera record.
        document.Execute("DeviceUpdateList");
        document.Write("DeviceSelector", "0");
        const auto read = document.ReadAll({});
        // GevDeviceIPAddress must not be among the features read, so the walk has to skip it.
        EXPECT_EQ(read.count("GevDeviceIPAddress"), 0u);
        EXPECT_EQ(read.size(), 13u);
        // DeviceID must read back the ID composed from the camera's serial.
        EXPECT_EQ(document.Read("DeviceID"), camera->GetID());
        EXPECT_EQ(document.Read("InterfaceType"), "Custom");
        EXPECT_EQ(document.Read("DeviceAccessStatus"), "Unknown");
    }
    module->Close();
}

TEST(GenApiDocumentTest, DeviceDocumentMatchesTheDevicePort)
{
    // The device is built directly with no parent handle and opened with DEVICE_ACCESS_CONTROL,
    // which the document is expected to report as ReadWrite access.
    auto device = std::make_shared<fakes::FakeDevice>(fakes::MakeDeviceInfo("3"), nullptr, DEVICE_ACCESS_CONTROL);
    ASSERT_EQ(device->Open(), GC_ERR_SUCCESS);
    {
        GenApiDocument document(*device);
        EXPECT_TRUE(document.HasPortNode(port_access::PortInfoText(*device, PORT_INFO_PORTNAME)));
        EXPECT_TRUE(document.HasPortNode("EventDeviceLostPort"));
        // EventDeviceLost is read from the event's data, not from the port.
        EXPECT_EQ(document.ReadAll({"EventDeviceLost"}).size(), 13u);
        EXPECT_EQ(document.Read("DeviceType"), "Custom");
        EXPECT_EQ(document.Read("DeviceAccessStatus"), "ReadWrite");

        // Selecting stream 0 shows the Stream0 entry that FakeDevice::Open added.
        document.Write("StreamSelector", "0");
        EXPECT_EQ(document.Read("StreamID"), "Stream0");
        // Writing Once leaves a pending device-lost notification that ConsumeEventNotification
        // takes; afterwards the feature reads Off again.
        document.Write("EventNotification", "Once");
        EXPECT_TRUE(device->ConsumeEventNotification(CDefaultDevice::kEventDeviceLost));
        EXPECT_EQ(document.Read("EventNotification"), "Off");
    }
    device->Close();
}

// The data stream's registers as the stream module declares them, behind a
// plain port, until the stream module itself can serve its document.
class StreamRegisterPort : public IPort {
public:
    // The string register at 0x0 holds Stream0 in 256 bytes, followed by fixed read-only words and
    // read-write words. The generated document is stored read-only at 0x1000, and its URL becomes
    // URL 0, the one ServedDocument reads.
    StreamRegisterPort()
    {
        map_.DeclareStringRegister(0x0, CRegisterMap::kReadOnly, "Stream0", 256, nullptr);
        const std::pair<uint64_t, uint32_t> readOnly[] = {{0x100, 5}, {0x104, 0}, {0x108, 0}, {0x10C, 1},
                                                          {0x110, 0}, {0x118, 0}, {0x11C, 0}, {0x120, 0},
                                                          {0x124, 0}, {0x128, 0}, {0x130, 1}};
        for (const auto &[address, value] : readOnly)
            map_.DeclareUInt32Register(address, CRegisterMap::kReadOnly, value, nullptr);
        const std::pair<uint64_t, uint32_t> readWrite[] = {{0x134, 0}, {0x138, 1}, {0x13C, 100}, {0x140, 1}};
        for (const auto &[address, value] : readWrite)
            map_.DeclareUInt32Register(address, CRegisterMap::kReadWrite, value, nullptr);
        std::vector<uint8_t> document;
        std::shared_ptr<IEnumerationInfo> url;
        EXPECT_TRUE(CreatePortUrlInfo("Veltra XELO GenTL Stream Port", document, url, 0x1000));
        map_.DeclareRegister(0x1000, CRegisterMap::kReadOnly, document.data(), document.size(), nullptr);
        urls_.Append(url);
    }

    // Only URL info, reads and writes are served, which is all GenApiDocument uses; the test names
    // the port node StreamPort directly instead of asking for a port name.
    int32_t GetNumPortURLs(uint32_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t GetPortInfo(int32_t, int32_t *, void *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t GetPortURL(char *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t GetPortURLInfo(uint32_t index, int32_t command, int32_t *type, void *buffer, size_t *size) override
    {
        return urls_.GetURLInfo(index, command, type, buffer, size);
    }
    int32_t WritePort(uint64_t address, const void *buffer, size_t *size) override
    {
        // The size is passed on and left unchanged, and the status is success whenever the map
        // call returns; any rejection is left to the map.
        map_.WritePort(address, buffer, *size);
        return GC_ERR_SUCCESS;
    }
    int32_t ReadPort(uint64_t address, void *buffer, size_t *size) override
    {
        map_.ReadPort(address, buffer, *size);
        return GC_ERR_SUCCESS;
    }

private:
    CRegisterMap map_;
    CUrlInfoVector urls_;
};

TEST(GenApiDocumentTest, StreamDocumentMatchesTheStreamRegisters)
{
    StreamRegisterPort port;
    GenApiDocument document(port);
    EXPECT_TRUE(document.HasPortNode("StreamPort"));
    // Sixteen features are expected from the stream document over these registers.
    EXPECT_EQ(document.ReadAll({}).size(), 16u);
    EXPECT_EQ(document.Read("StreamID"), "Stream0");
    EXPECT_EQ(document.Read("StreamType"), "Custom");
    EXPECT_EQ(document.Read("MaxNumBuffer"), "100");
    // The write lands in one of the read-write registers, and with the cache off the next read
    // comes back from the map.
    document.Write("AnnounceAnytimeEnable", "true");
    EXPECT_EQ(document.Read("AnnounceAnytimeEnable"), "true");
}

} // namespace
