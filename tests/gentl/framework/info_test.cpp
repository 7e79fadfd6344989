/*
 * Checks the reply helpers' size protocol and the info records' answers. A reply called with a
 * null buffer stores the type and the size it needs. A buffer that is too small gets
 * GC_ERR_BUFFER_TOO_SMALL, with the type set, the size left as given and the buffer untouched. A
 * buffer that is large enough gets the value and the exact size. The record tests then pin the
 * texts, scalars and unknown-command answers of the system, port, device and interface info.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gentl/framework/device_info.h"
#include "gentl/framework/info_reply.h"
#include "gentl/framework/interface_info.h"
#include "gentl/framework/port_info.h"
#include "gentl/framework/system_info.h"
#include "gentl/gentl_api.h"
#include "gentl/module_path.h"
#include "product_identity.h"

namespace {

// type starts at -1 so a test can tell whether the call wrote it.
struct Reply {
    int32_t status = 0;
    int32_t type = -1;
    size_t size = 0;
    std::string text;
};

Reply QueryText(IEnumerationInfo &info, int32_t command, bool privateCommand = false)
{
    Reply reply;
    // The zeroed 1024-byte buffer keeps the text terminated when the call writes nothing, in which
    // case text is empty.
    char buffer[1024] = {};
    reply.size = sizeof buffer;
    reply.status = privateCommand ? info.GetPrivateInfo(command, &reply.type, buffer, &reply.size)
                                  : info.GetInfo(command, &reply.type, buffer, &reply.size);
    reply.text = buffer;
    return reply;
}

TEST(InfoReplyTest, TextReplyFollowsTheSizeProtocol)
{
    int32_t type = -1;
    size_t size = 0;
    EXPECT_EQ(ReplyString("X", "Veltra", &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    // 7 is the six characters of Veltra plus the terminating NUL.
    EXPECT_EQ(size, 7u);

    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    type = -1;
    size = 6;
    EXPECT_EQ(ReplyString("X", "Veltra", &type, buffer, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_EQ(size, 6u);
    // The first byte is still the fill character, so nothing was copied into the short buffer.
    EXPECT_EQ(buffer[0], '#');

    size = sizeof buffer;
    EXPECT_EQ(ReplyString("X", "Veltra", &type, buffer, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(buffer, "Veltra");
}

TEST(InfoReplyTest, ScalarRepliesStoreTypeAndSize)
{
    struct Case {
        const char *name;
        int32_t (*reply)(int32_t *, void *, size_t *);
        int32_t type;
        size_t size;
    };
    // Each lambda captures nothing, so it converts to the plain function pointer the table holds.
    const Case cases[] = {
        {"int32", [](int32_t *t, void *b, size_t *s) { return ReplyInt32("I", -5, t, b, s); }, INFO_DATATYPE_INT32, 4},
        {"uint32", [](int32_t *t, void *b, size_t *s) { return ReplyUInt32("U", 5, t, b, s); }, INFO_DATATYPE_UINT32,
         4},
        {"uint64", [](int32_t *t, void *b, size_t *s) { return ReplyUInt64("L", 5, t, b, s); }, INFO_DATATYPE_UINT64,
         8},
        {"sizet", [](int32_t *t, void *b, size_t *s) { return ReplySizeT("Z", 5, t, b, s); }, INFO_DATATYPE_SIZET, 8},
        {"ptr", [](int32_t *t, void *b, size_t *s) { return ReplyPtr("P", nullptr, t, b, s); }, INFO_DATATYPE_PTR,
         sizeof(void *)},
        {"bool8", [](int32_t *t, void *b, size_t *s) { return ReplyBool8("B", true, t, b, s); }, INFO_DATATYPE_BOOL8,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t type = -1;
        size_t size = 0;
        EXPECT_EQ(c.reply(&type, nullptr, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);

        uint8_t buffer[16] = {};
        type = -1;
        // One byte short of the value, for example 3 for int32, must fail and leave the size at 3.
        size = c.size - 1;
        EXPECT_EQ(c.reply(&type, buffer, &size), GC_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size - 1);

        size = sizeof buffer;
        EXPECT_EQ(c.reply(&type, buffer, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(size, c.size);
    }
}

TEST(InfoReplyTest, GetInfoStringOnlyAnswersTexts)
{
    CDefaultDeviceInfo device("id", "vendor", "model", "Custom", "display", 1, 5, "product", "maker", "serial", "1.0",
                              "user");
    EXPECT_EQ(GetInfoString(&device, DEVICE_INFO_VENDOR, false), "vendor");
    EXPECT_EQ(GetInfoString(&device, DEVICE_PRIVATE_INFO_MANUFACTURER, true), "maker");
    // An int32 command and the unknown command 77 both give "", as does a null record.
    EXPECT_EQ(GetInfoString(&device, DEVICE_INFO_ACCESS_STATUS, false), "");
    EXPECT_EQ(GetInfoString(&device, 77, false), "");
    EXPECT_EQ(GetInfoString(nullptr, DEVICE_INFO_VENDOR, false), "");
}

TEST(SystemInfoTest, TransportLayerIDDropsTheVersionFromTheFileName)
{
    // Each pair is a file name and its expected ID: "producer-2.1.0.cti" loses "-2.1.0" and keeps
    // ".cti", while "producer-cti" and "my.cti-old" pass through unchanged and an empty name stays
    // empty.
    const std::pair<const char *, const char *> cases[] = {
        {"VeltraXeloGenTL.cti", "VeltraXeloGenTL.cti"},
        {"VeltraXeloGenTL-sim.cti", "VeltraXeloGenTL.cti"},
        {"producer-2.1.0.cti", "producer.cti"},
        {"producer-2.1.0", "producer"},
        {"producer-cti", "producer-cti"},
        {"my.cti-old", "my.cti-old"},
        {"", ""},
    };
    for (const auto &[fileName, id] : cases)
        EXPECT_EQ(ShortenTransportLayerID(fileName), id) << fileName;
}

TEST(SystemInfoTest, ProducerInformation)
{
    InstallProductIdentity();
    std::shared_ptr<IEnumerationInfo> info = CreateSystemInfo();

    int32_t type = -1;
    size_t size = 0;
    EXPECT_EQ(info->GetInfo(TL_INFO_VENDOR, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_EQ(size, 7u);

    EXPECT_EQ(QueryText(*info, TL_INFO_VENDOR).text, "Veltra");
    EXPECT_EQ(QueryText(*info, TL_INFO_MODEL).text, "kwM3800-25xne");
    EXPECT_EQ(QueryText(*info, TL_INFO_VERSION).text, "2.1.0");
    EXPECT_EQ(QueryText(*info, TL_INFO_TLTYPE).text, "Custom");
    EXPECT_EQ(QueryText(*info, TL_INFO_DISPLAYNAME).text, "Veltra XELO GenTL Producer");
    // The name and the path name come from the loaded module's own path.
    EXPECT_EQ(QueryText(*info, TL_INFO_NAME).text, GetModulePath(kModuleFileName));
    EXPECT_EQ(QueryText(*info, TL_INFO_PATHNAME).text, GetModulePath(kModulePath));

    // One transport layer ID: the reply, the record's ID and the shortened name agree.
    const std::string id = QueryText(*info, TL_INFO_ID).text;
    // The ID is the shortened module file name and is also what GetID returns.
    EXPECT_EQ(id, ShortenTransportLayerID(GetModulePath(kModuleFileName)));
    EXPECT_EQ(id, info->GetID());

    uint32_t major = 0;
    size = sizeof major;
    EXPECT_EQ(info->GetInfo(TL_INFO_GENTL_VER_MAJOR, &type, &major, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_UINT32);
    EXPECT_EQ(major, 1u);
    int32_t encoding = -1;
    size = sizeof encoding;
    EXPECT_EQ(info->GetInfo(TL_INFO_CHAR_ENCODING, &type, &encoding, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(encoding, 1);

    int32_t tlType = 0;
    size = sizeof tlType;
    EXPECT_EQ(info->GetPrivateInfo(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, &type, &tlType, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(tlType, 6);

    // For the unknown command 11, the reply resets type to INFO_DATATYPE_UNKNOWN and size to 0,
    // even though the size was 99.
    size = 99;
    EXPECT_EQ(info->GetInfo(11, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
    // The unknown private command is called with the size 0 left by the previous call.
    EXPECT_EQ(info->GetPrivateInfo(1, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
}

TEST(PortInfoTest, EndiannessFlagsAreBool8)
{
    CDefaultPortInfo port(CDefaultPortInfo::kBigEndian,
                          {"id", "module", "name", "vendor", "model", "1", "Custom", "d"});
    uint8_t flag = 7;
    int32_t type = -1;
    size_t size = 0;
    // size is 0, so the one-byte flag does not fit and flag keeps its fill value 7.
    EXPECT_EQ(port.GetInfo(PORT_INFO_BIG_ENDIAN, &type, &flag, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(flag, 7);
    size = 1;
    EXPECT_EQ(port.GetInfo(PORT_INFO_BIG_ENDIAN, &type, &flag, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(type, INFO_DATATYPE_BOOL8);
    // size is still 1 from the previous call; the little-endian flag reads 0 for a big-endian
    // port.
    EXPECT_EQ(port.GetInfo(PORT_INFO_LITTLE_ENDIAN, &type, &flag, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(flag, 0);

    EXPECT_EQ(QueryText(port, PORT_INFO_PORTNAME).text, "name");
    EXPECT_EQ(QueryText(port, PORT_INFO_MODULE).text, "module");
    EXPECT_STREQ(port.GetID(), "id");

    type = -1;
    size = 5;
    // An unknown private command leaves type and size as given.
    EXPECT_EQ(port.GetPrivateInfo(0, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(size, 5u);
}

TEST(DeviceInfoTest, RepliesAndComposedTexts)
{
    CDefaultDeviceInfo device("id", "vendor", "model", "Custom", "display", 2, 5, "product", "maker", "serial", "1.0",
                              "user");
    int32_t access = 0;
    int32_t type = -1;
    size_t size = sizeof access;
    EXPECT_EQ(device.GetInfo(DEVICE_INFO_ACCESS_STATUS, &type, &access, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(access, 2);
    EXPECT_EQ(QueryText(device, DEVICE_INFO_SERIAL_NUMBER).text, "serial");
    EXPECT_EQ(QueryText(device, DEVICE_PRIVATE_INFO_PRODUCT, true).text, "product");

    type = -1;
    // DEVICE_INFO_TIMESTAMP_FREQUENCY is refused without touching type or size, while the unknown
    // command 11 on the next call sets both to 0.
    size = 4;
    EXPECT_EQ(device.GetInfo(DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(device.GetInfo(11, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(size, 0u);

    // The clone keeps the ID of the record it was made from.
    auto copy = device.Clone();
    EXPECT_STREQ(copy->GetID(), "id");

    EXPECT_EQ(CDefaultDeviceInfo::ComposeID("Veltra", "kwM3800-25xne", "42"), "Veltra kwM3800-25xne (42)");
    // A display name of only whitespace falls back to "model (serial)", while any other text, here
    // " cam ", is kept with its spaces.
    EXPECT_EQ(CDefaultDeviceInfo::ComposeDisplayName(" \t ", "model", "42"), "model (42)");
    EXPECT_EQ(CDefaultDeviceInfo::ComposeDisplayName(" cam ", "model", "42"), " cam ");
}

TEST(InterfaceInfoTest, Replies)
{
    CDefaultInterfaceInfo info("if", "Custom", "MIPI CSI-2", 5);
    EXPECT_EQ(QueryText(info, INTERFACE_INFO_ID).text, "if");
    EXPECT_EQ(QueryText(info, INTERFACE_INFO_DISPLAYNAME).text, "MIPI CSI-2");
    EXPECT_EQ(QueryText(info, INTERFACE_INFO_TLTYPE).text, "Custom");
    int32_t value = 0;
    int32_t type = -1;
    size_t size = sizeof value;
    EXPECT_EQ(info.GetPrivateInfo(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 5);
}

} // namespace
