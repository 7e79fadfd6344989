// The port exports of the built library on every module's own port and on a
// camera's remote-device port: URLs, port information, register reads and
// writes with their refusals, stacked accesses.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/loaded_producer.h"
#include "tools/camera_registers.h"

namespace consumer_test {
namespace {

// Registers of the camera's remote-device port: a feature register the
// consumer writes, the read-only serial number, a write-only command, and a
// hole of the bootstrap block. The camera refuses a wrong access with a
// status of its own, which the port logs and answers as -1001.
constexpr uint64_t kWidthRegister = camera_register::kWidth;
constexpr uint64_t kSerialRegister = 0x144;
constexpr uint64_t kWriteOnlyRegister = camera_register::kAcquisitionStop;
constexpr uint64_t kBootstrapHole = 0x84;
// Widths the camera takes.
constexpr uint32_t kWidths[] = {640, 1280};

// System port registers.
constexpr uint64_t kInterfaceSelectorRegister = 0x8;
constexpr uint64_t kVendorNameRegister = 0x48;

class PortExports : public OpenSystemTest {
protected:
    void SetUp() override
    {
        OpenSystemTest::SetUp();
        hIface_ = OpenInterfaceWithDevices();
        hDevice_ = OpenDevice(hIface_, kFirstDeviceID);
        hStream_ = OpenStream(hDevice_);
        ASSERT_EQ(gentl_.DevGetPort(hDevice_, &hRemote_), GC_ERR_SUCCESS);
    }

    std::string PortInfoText(PORT_HANDLE hPort, PORT_INFO_CMD command)
    {
        return QueryText([&](char *text, size_t *size) {
            INFO_DATATYPE type = 0;
            return gentl_.GCGetPortInfo(hPort, command, &type, text, size);
        });
    }

    bool8_t PortInfoFlag(PORT_HANDLE hPort, PORT_INFO_CMD command)
    {
        bool8_t flag = 7;
        INFO_DATATYPE type = 0;
        size_t size = 1;
        EXPECT_EQ(gentl_.GCGetPortInfo(hPort, command, &type, &flag, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_BOOL8);
        return flag;
    }

    uint64_t UrlNumber(PORT_HANDLE hPort, URL_INFO_CMD command)
    {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(gentl_.GCGetPortURLInfo(hPort, 0, command, &type, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    IF_HANDLE hIface_ = nullptr;
    DEV_HANDLE hDevice_ = nullptr;
    DS_HANDLE hStream_ = nullptr;
    PORT_HANDLE hRemote_ = nullptr;
};

TEST_F(PortExports, EveryModulePortServesItsDocument)
{
    const struct {
        const char *module;
        PORT_HANDLE port;
        const char *fileName;
        uint64_t address;
        const char *modelName;
    } ports[] = {
        {"system", hTL_, "GenTLSystem.xml", 0x944, "SystemParams"},
        {"interface", hIface_, "GenTLInterface.xml", 0x700, "InterfaceParams"},
        {"device", hDevice_, "GenTLDevice.xml", 0x1000, "XELODeviceParams"},
        {"stream", hStream_, "GenTLStream.xml", 0x1000, "XELOStreamParams"},
    };
    for (const auto &port : ports) {
        SCOPED_TRACE(port.module);
        uint32_t count = 0;
        ASSERT_EQ(gentl_.GCGetNumPortURLs(port.port, &count), GC_ERR_SUCCESS);
        EXPECT_EQ(count, 1u);
        const uint64_t fileSize = UrlNumber(port.port, URL_INFO_FILE_SIZE);
        EXPECT_EQ(UrlNumber(port.port, URL_INFO_FILE_REGISTER_ADDRESS), port.address);
        char expectedURL[128];
        std::snprintf(expectedURL, sizeof expectedURL, "local:///%s;%llx;%llx", port.fileName,
                      static_cast<unsigned long long>(port.address), static_cast<unsigned long long>(fileSize));

        size_t size = 0;
        ASSERT_EQ(gentl_.GCGetPortURL(port.port, nullptr, &size), GC_ERR_SUCCESS);
        std::string list(size, 'x');
        EXPECT_EQ(gentl_.GCGetPortURL(port.port, list.data(), &size), GC_ERR_SUCCESS);
        EXPECT_EQ(list, std::string(expectedURL) + std::string(2, '\0'));
        size = list.size() - 1;
        EXPECT_EQ(gentl_.GCGetPortURL(port.port, list.data(), &size), GC_ERR_INVALID_PARAMETER);

        const size_t registerLength = (fileSize + 3) / 4 * 4;
        std::string document(registerLength + 1, 'x');
        size = registerLength;
        ASSERT_EQ(gentl_.GCReadPort(port.port, port.address, document.data(), &size), GC_ERR_SUCCESS);
        EXPECT_EQ(document.substr(fileSize, registerLength - fileSize), std::string(registerLength - fileSize, '\0'))
            << "padding";
        size = registerLength + 1;
        EXPECT_EQ(gentl_.GCReadPort(port.port, port.address, document.data(), &size), GC_ERR_INVALID_ADDRESS);
        document.resize(fileSize);
        EXPECT_NE(document.find(std::string("ModelName=\"") + port.modelName + "\""), std::string::npos);
        EXPECT_EQ(document.find('\0'), std::string::npos);

        EXPECT_EQ(PortInfoFlag(port.port, PORT_INFO_ACCESS_READ), 1);
        EXPECT_EQ(PortInfoText(port.port, PORT_INFO_VENDOR), "Veltra");
    }
}

TEST_F(PortExports, SystemPortTellsTheByteOrderOfItsRegisters)
{
    EXPECT_EQ(PortInfoText(hTL_, PORT_INFO_ID), "Veltra XELO GenTL System Module");
    EXPECT_EQ(PortInfoText(hTL_, PORT_INFO_PORTNAME), "TLPort");
    EXPECT_EQ(PortInfoFlag(hTL_, PORT_INFO_LITTLE_ENDIAN), 1);
    EXPECT_EQ(PortInfoFlag(hTL_, PORT_INFO_BIG_ENDIAN), 0);
    uint8_t bytes[4] = {};
    size_t size = sizeof bytes;
    ASSERT_EQ(gentl_.GCReadPort(hTL_, 0xDC, bytes, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 0, 0, 0})) << "GenTLVersionMajor";
}

TEST_F(PortExports, ReadsAndWritesRegisters)
{
    EXPECT_EQ(ReadText(hTL_, kVendorNameRegister, 64), "Veltra");
    const uint32_t selector = 0;
    size_t size = sizeof selector;
    ASSERT_EQ(gentl_.GCWritePort(hTL_, kInterfaceSelectorRegister, &selector, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadText(hTL_, 0x740, 256), kInterfaceID);
    EXPECT_EQ(ReadText(hIface_, 0x0, 256), kInterfaceID);
    EXPECT_EQ(ReadText(hDevice_, 0x108, 256), kFirstDeviceID);
    EXPECT_EQ(ReadText(hStream_, 0x0, 256), "Stream0");

    for (const uint32_t written : kWidths) {
        size = sizeof written;
        ASSERT_EQ(gentl_.GCWritePort(hRemote_, kWidthRegister, &written, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(size, sizeof written);
        uint32_t value = 0;
        ASSERT_EQ(ReadUInt32(hRemote_, kWidthRegister, value), GC_ERR_SUCCESS);
        EXPECT_EQ(value, written);
    }
    EXPECT_EQ(ReadText(hRemote_, kSerialRegister, 16), "SIM0000001");
}

TEST_F(PortExports, MapsRegisterRefusalsToTheirCodes)
{
    uint32_t value = 0;
    size_t size = 4;
    const struct {
        const char *name;
        GC_ERROR status;
        GC_ERROR expected;
    } cases[] = {
        {"address of no register", gentl_.GCReadPort(hTL_, 0x2, &value, &size), GC_ERR_INVALID_ADDRESS},
        {"past the end of a register", gentl_.GCReadPort(hTL_, 0xDE, &value, &size), GC_ERR_INVALID_ADDRESS},
        {"write to a read-only register", gentl_.GCWritePort(hTL_, 0xDC, &value, &size), GC_ERR_ACCESS_DENIED},
        {"write to a read-only register of a stream", gentl_.GCWritePort(hStream_, 0x100, &value, &size),
         GC_ERR_ACCESS_DENIED},
        {"read of a write-only register of the camera", gentl_.GCReadPort(hRemote_, kWriteOnlyRegister, &value, &size),
         GC_ERR_ERROR},
        {"write to a read-only register of the camera", gentl_.GCWritePort(hRemote_, kSerialRegister, &value, &size),
         GC_ERR_ERROR},
        {"an address the camera does not serve", gentl_.GCReadPort(hRemote_, kBootstrapHole, &value, &size),
         GC_ERR_ERROR},
        {"a buffer handle", gentl_.GCReadPort(reinterpret_cast<PORT_HANDLE>(6), 0, &value, &size),
         GC_ERR_NOT_IMPLEMENTED},
        {"an event-kind handle", gentl_.GCReadPort(reinterpret_cast<PORT_HANDLE>(0x13), 0, &value, &size),
         GC_ERR_INVALID_HANDLE},
        {"a null handle", gentl_.GCWritePort(nullptr, 0, &value, &size), GC_ERR_INVALID_HANDLE},
        {"a null buffer", gentl_.GCReadPort(hTL_, 0xDC, nullptr, &size), GC_ERR_INVALID_PARAMETER},
        {"a null size", gentl_.GCWritePort(hRemote_, 0, &value, nullptr), GC_ERR_INVALID_PARAMETER},
        {"URL info past the list",
         gentl_.GCGetPortURLInfo(hTL_, 1, URL_INFO_URL, reinterpret_cast<INFO_DATATYPE *>(&value), nullptr, &size),
         GC_ERR_INVALID_INDEX},
        {"port info null type", gentl_.GCGetPortInfo(hTL_, PORT_INFO_ID, nullptr, nullptr, &size),
         GC_ERR_INVALID_PARAMETER},
        {"URL count of a buffer handle", gentl_.GCGetNumPortURLs(reinterpret_cast<PORT_HANDLE>(0x26), &value),
         GC_ERR_NOT_IMPLEMENTED},
        {"URL count of the remote port", gentl_.GCGetNumPortURLs(hRemote_, &value), GC_ERR_SUCCESS},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(item.status, item.expected) << item.name;
    }
    EXPECT_EQ(value, 1u) << "the remote port serves the camera's description";
    EXPECT_EQ(gentl_.GCReadPort(hRemote_, kBootstrapHole, &value, &size), GC_ERR_ERROR);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_ERROR));
    EXPECT_EQ(gentl_.GCReadPort(hTL_, 0x2, &value, &size), GC_ERR_INVALID_ADDRESS);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_INVALID_ADDRESS));
}

TEST_F(PortExports, StackedReadsStopAtTheFirstFailure)
{
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t third = 0;
    PORT_REGISTER_STACK_ENTRY entries[3] = {{0xDC, &first, 4}, {0x2, &second, 4}, {0xD8, &third, 4}};
    size_t count = 3;
    EXPECT_EQ(gentl_.GCReadPortStacked(hTL_, entries, &count), GC_ERR_INVALID_ADDRESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(third, 0u);

    entries[1] = {0xD8, nullptr, 4};
    count = 3;
    EXPECT_EQ(gentl_.GCReadPortStacked(hTL_, entries, &count), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_INVALID_PARAMETER));

    entries[1] = {0xD8, &second, 4};
    count = 3;
    EXPECT_EQ(gentl_.GCReadPortStacked(hTL_, entries, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(second, 5u);

    count = 0;
    EXPECT_EQ(gentl_.GCReadPortStacked(hTL_, entries, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);

    const struct {
        PORT_HANDLE port;
        PORT_REGISTER_STACK_ENTRY *entries;
        GC_ERROR expected;
    } refusals[] = {
        {reinterpret_cast<PORT_HANDLE>(6), entries, GC_ERR_NOT_IMPLEMENTED},
        {nullptr, entries, GC_ERR_INVALID_HANDLE},
        {hTL_, nullptr, GC_ERR_INVALID_PARAMETER},
        {reinterpret_cast<PORT_HANDLE>(0x7770), entries, GC_ERR_INVALID_HANDLE},
    };
    for (const auto &refusal : refusals) {
        count = 3;
        EXPECT_EQ(gentl_.GCReadPortStacked(refusal.port, refusal.entries, &count), refusal.expected);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(gentl_.GCReadPortStacked(hTL_, entries, nullptr), GC_ERR_INVALID_PARAMETER);
}

TEST_F(PortExports, StackedWritesStopAtTheFirstFailureAndKeepTheCount)
{
    const uint32_t values[3] = {kWidths[0], kWidths[1], 1};
    PORT_REGISTER_STACK_ENTRY entries[3] = {{kWidthRegister, const_cast<uint32_t *>(&values[0]), 4},
                                            {kSerialRegister, const_cast<uint32_t *>(&values[1]), 4},
                                            {kWriteOnlyRegister, const_cast<uint32_t *>(&values[2]), 4}};
    size_t count = 3;
    EXPECT_EQ(gentl_.GCWritePortStacked(hRemote_, entries, &count), GC_ERR_ERROR);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_ERROR));
    uint32_t value = 0;
    ASSERT_EQ(ReadUInt32(hRemote_, kWidthRegister, value), GC_ERR_SUCCESS);
    EXPECT_EQ(value, kWidths[0]);
    EXPECT_EQ(ReadText(hRemote_, kSerialRegister, 16), "SIM0000001");

    entries[1].Address = kWidthRegister;
    EXPECT_EQ(gentl_.GCWritePortStacked(hRemote_, entries, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 3u);

    EXPECT_EQ(gentl_.GCWritePortStacked(reinterpret_cast<PORT_HANDLE>(6), entries, &count), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(gentl_.GCWritePortStacked(hRemote_, entries, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl_.GCWritePortStacked(nullptr, nullptr, nullptr), GC_ERR_INVALID_HANDLE);
}

TEST(PortExportsBeforeInitialisation, StackedReadReportsNoEntries)
{
    const consumer::ProducerFunctions &gentl = TwoCameraProducer();
    PORT_REGISTER_STACK_ENTRY entry{0, nullptr, 4};
    size_t count = 1;
    EXPECT_EQ(gentl.GCReadPortStacked(reinterpret_cast<PORT_HANDLE>(0x10), &entry, &count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace consumer_test
