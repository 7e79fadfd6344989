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

#include "tests/consumer/loaded_producer.h"
#include "tests/consumer/port_document.h"
#include "tests/consumer/process_runner.h"

namespace consumer_test {
namespace {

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
        std::ofstream(path, std::ios::binary) << ServedDocument(gentl_, port);
        const ProcessResult result = RunProcess({XMLLINT_PATH, "--noout", path});
        ::unlink(path);
        EXPECT_EQ(result.exitStatus, 0) << module << "\n" << result.standardError;
    }
}

TEST_F(ServedDocuments, EveryNodeEvaluatesOverTheProducersPorts)
{
    for (const auto &[module, port] : ports_) {
        SCOPED_TRACE(module);
        PortDocument document(gentl_, port);
        EXPECT_GT(document.FeatureNames().size(), 10u);
        // The data of an event is read from the event, not from the port.
        const size_t read =
            document.ExpectEveryFeatureEvaluates(PortDocument::WriteBack::EveryNode, {"EventDeviceLost"});
        EXPECT_GT(read, 5u);
    }
}

TEST_F(ServedDocuments, FeaturesShowWhatTheModulesTell)
{
    PortDocument system(gentl_, ports_[0].second);
    system.Set("InterfaceSelector", "0");
    const std::string tlID = QueryText([&](char *text, size_t *size) {
        INFO_DATATYPE type = 0;
        return gentl_.TLGetInfo(hTL_, TL_INFO_ID, &type, text, size);
    });
    EXPECT_EQ(system.Value("TLID"), tlID);
    EXPECT_EQ(system.Value("TLFileName"), "VeltraXeloGenTL-sim.cti");
    EXPECT_EQ(system.Value("TLPath"), SIM_PRODUCER_LIBRARY_PATH);
    EXPECT_EQ(system.Value("TLType"), "Custom");
    EXPECT_EQ(system.Value("InterfaceID"), kInterfaceID);
    EXPECT_EQ(system.Value("InterfaceDisplayName"), "MIPI CSI-2");

    PortDocument interface(gentl_, ports_[1].second);
    interface.Set("DeviceSelector", "1");
    EXPECT_EQ(interface.Value("DeviceID"), kSecondDeviceID);
    EXPECT_EQ(interface.Value("DeviceSerialNumber"), "SIM0000002");
    EXPECT_EQ(interface.Value("DeviceAccessStatus"), "ReadWrite");

    PortDocument device(gentl_, ports_[2].second);
    EXPECT_EQ(device.Value("DeviceID"), kSecondDeviceID);
    EXPECT_EQ(device.Value("DeviceSerialNumber"), "SIM0000002");

    PortDocument stream(gentl_, ports_[3].second);
    EXPECT_EQ(stream.Value("StreamID"), "Stream0");
}

} // namespace
} // namespace consumer_test
