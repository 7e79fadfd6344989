// The library and transport-layer exports of the built library, driven
// through dlopen: information, the interface list, opening the interface,
// and the codes and last errors of refused calls.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/consumer/loaded_producer.h"

namespace consumer_test {
namespace {

using TLInfoQuery = std::function<GC_ERROR(TL_INFO_CMD, INFO_DATATYPE *, void *, size_t *)>;

struct InfoReply {
    GC_ERROR status;
    INFO_DATATYPE type;
    std::string bytes;
};

InfoReply Ask(const TLInfoQuery &query, TL_INFO_CMD command)
{
    InfoReply reply{0, -1, std::string(1024, '\0')};
    size_t size = reply.bytes.size();
    reply.status = query(command, &reply.type, reply.bytes.data(), &size);
    reply.bytes.resize(reply.status == GC_ERR_SUCCESS ? size : 0);
    return reply;
}

class SystemExports : public OpenSystemTest {};

TEST_F(SystemExports, LibraryAndSystemGiveTheSameTransportLayerInformation)
{
    const TLInfoQuery library = gentl_.GCGetInfo;
    const TLInfoQuery system = [this](TL_INFO_CMD command, INFO_DATATYPE *type, void *buffer, size_t *size) {
        return gentl_.TLGetInfo(hTL_, command, type, buffer, size);
    };
    const struct {
        TL_INFO_CMD command;
        INFO_DATATYPE type;
        std::string value;
    } expected[] = {
        {TL_INFO_ID, INFO_DATATYPE_STRING, std::string("VeltraXeloGenTL.cti", 20)},
        {TL_INFO_VENDOR, INFO_DATATYPE_STRING, std::string("Veltra", 7)},
        {TL_INFO_MODEL, INFO_DATATYPE_STRING, std::string("kwM3800-25xne", 14)},
        {TL_INFO_VERSION, INFO_DATATYPE_STRING, std::string("2.1.0", 6)},
        {TL_INFO_TLTYPE, INFO_DATATYPE_STRING, std::string("Custom", 7)},
        {TL_INFO_NAME, INFO_DATATYPE_STRING, std::string("VeltraXeloGenTL-sim.cti", 24)},
        {TL_INFO_DISPLAYNAME, INFO_DATATYPE_STRING, std::string("Veltra XELO GenTL Producer", 27)},
        {TL_INFO_CHAR_ENCODING, INFO_DATATYPE_INT32, std::string("\x01\0\0\0", 4)},
        {TL_INFO_GENTL_VER_MAJOR, INFO_DATATYPE_UINT32, std::string("\x01\0\0\0", 4)},
        {TL_INFO_GENTL_VER_MINOR, INFO_DATATYPE_UINT32, std::string("\x05\0\0\0", 4)},
    };
    for (const auto &item : expected) {
        for (const TLInfoQuery &query : {library, system}) {
            const InfoReply reply = Ask(query, item.command);
            EXPECT_EQ(reply.status, GC_ERR_SUCCESS) << item.command;
            EXPECT_EQ(reply.type, item.type) << item.command;
            EXPECT_EQ(reply.bytes, item.value) << item.command;
        }
    }
    const std::string path = Ask(library, TL_INFO_PATHNAME).bytes;
    EXPECT_EQ(path, std::string(SIM_PRODUCER_LIBRARY_PATH) + '\0');
    EXPECT_EQ(Ask(system, TL_INFO_PATHNAME).bytes, path);
}

TEST_F(SystemExports, InformationRepliesFollowTheSizeProtocol)
{
    INFO_DATATYPE type = -1;
    size_t size = 0;
    EXPECT_EQ(gentl_.GCGetInfo(TL_INFO_VENDOR, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);

    char text[6] = "xxxxx";
    size = sizeof text;
    EXPECT_EQ(gentl_.TLGetInfo(hTL_, TL_INFO_VENDOR, &type, text, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(std::string(text), "xxxxx");
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_BUFFER_TOO_SMALL));

    size = 10;
    EXPECT_EQ(gentl_.GCGetInfo(999, &type, text, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_NOT_IMPLEMENTED));
}

// One refused call: what it returns and the last error it leaves.
struct Refusal {
    const char *name;
    std::function<GC_ERROR(const consumer::ProducerFunctions &, TL_HANDLE)> call;
    GC_ERROR status;
};

void ExpectRefusals(const consumer::ProducerFunctions &gentl, TL_HANDLE hTL, const std::vector<Refusal> &refusals)
{
    for (const Refusal &refusal : refusals) {
        EXPECT_EQ(refusal.call(gentl, hTL), refusal.status) << refusal.name;
        EXPECT_EQ(LastError(), RecordOf(refusal.status)) << refusal.name;
    }
}

TEST_F(SystemExports, RefusesBadArgumentsInTheirOrder)
{
    INFO_DATATYPE type = 0;
    size_t size = 0;
    uint32_t count = 0;
    char buffer[64];
    IF_HANDLE hIface = nullptr;
    const auto stale = reinterpret_cast<TL_HANDLE>(0x7770);
    ExpectRefusals(
        gentl_, hTL_,
        {
            {"GCGetInfo null type", [&](auto &f, TL_HANDLE) { return f.GCGetInfo(TL_INFO_ID, nullptr, buffer, &size); },
             GC_ERR_INVALID_PARAMETER},
            {"GCGetInfo null size", [&](auto &f, TL_HANDLE) { return f.GCGetInfo(TL_INFO_ID, &type, buffer, nullptr); },
             GC_ERR_INVALID_PARAMETER},
            {"TLOpen while open",
             [&](auto &f, TL_HANDLE) {
                 TL_HANDLE h;
                 return f.TLOpen(&h);
             },
             GC_ERR_RESOURCE_IN_USE},
            {"TLGetInfo other handle",
             [&](auto &f, TL_HANDLE) { return f.TLGetInfo(stale, TL_INFO_ID, &type, buffer, &size); },
             GC_ERR_INVALID_PARAMETER},
            {"TLGetInfo null size",
             [&](auto &f, TL_HANDLE h) { return f.TLGetInfo(h, TL_INFO_ID, &type, buffer, nullptr); },
             GC_ERR_INVALID_PARAMETER},
            {"TLUpdateInterfaceList other handle",
             [&](auto &f, TL_HANDLE) { return f.TLUpdateInterfaceList(stale, nullptr, 0); }, GC_ERR_INVALID_HANDLE},
            {"TLGetNumInterfaces null", [&](auto &f, TL_HANDLE h) { return f.TLGetNumInterfaces(h, nullptr); },
             GC_ERR_INVALID_PARAMETER},
            {"TLGetNumInterfaces null handle",
             [&](auto &f, TL_HANDLE) { return f.TLGetNumInterfaces(nullptr, &count); }, GC_ERR_INVALID_HANDLE},
            {"TLGetInterfaceID null size",
             [&](auto &f, TL_HANDLE h) { return f.TLGetInterfaceID(h, 0, buffer, nullptr); }, GC_ERR_INVALID_PARAMETER},
            {"TLGetInterfaceInfo null ID before pointers",
             [&](auto &f, TL_HANDLE h) { return f.TLGetInterfaceInfo(h, nullptr, 0, nullptr, nullptr, nullptr); },
             GC_ERR_INVALID_ID},
            {"TLGetInterfaceInfo null type",
             [&](auto &f, TL_HANDLE h) { return f.TLGetInterfaceInfo(h, kInterfaceID, 0, nullptr, buffer, &size); },
             GC_ERR_INVALID_PARAMETER},
            {"TLGetInterfaceInfo unknown ID",
             [&](auto &f, TL_HANDLE h) {
                 f.TLUpdateInterfaceList(h, nullptr, 0);
                 size = sizeof buffer;
                 return f.TLGetInterfaceInfo(h, "GigE", 0, &type, buffer, &size);
             },
             GC_ERR_INVALID_ID},
            {"TLGetInterfaceID index past the list",
             [&](auto &f, TL_HANDLE h) { return f.TLGetInterfaceID(h, 1, buffer, &size); }, GC_ERR_INVALID_INDEX},
            {"TLOpenInterface null ID", [&](auto &f, TL_HANDLE h) { return f.TLOpenInterface(h, nullptr, &hIface); },
             GC_ERR_INVALID_PARAMETER},
            {"TLOpenInterface unknown ID", [&](auto &f, TL_HANDLE h) { return f.TLOpenInterface(h, "GigE", &hIface); },
             GC_ERR_INVALID_ID},
            {"TLOpenInterface stale handle",
             [&](auto &f, TL_HANDLE) { return f.TLOpenInterface(stale, kInterfaceID, &hIface); },
             GC_ERR_INVALID_HANDLE},
            {"TLClose other handle", [&](auto &f, TL_HANDLE) { return f.TLClose(stale); }, GC_ERR_INVALID_HANDLE},
        });
}

TEST_F(SystemExports, RefusesWhenNoSystemIsOpen)
{
    ASSERT_EQ(gentl_.TLClose(hTL_), GC_ERR_SUCCESS);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    uint32_t count = 0;
    IF_HANDLE hIface = nullptr;
    ExpectRefusals(
        gentl_, hTL_,
        {
            {"TLGetInfo", [&](auto &f, TL_HANDLE h) { return f.TLGetInfo(h, TL_INFO_ID, &type, nullptr, &size); },
             GC_ERR_NOT_INITIALIZED},
            {"TLUpdateInterfaceList", [&](auto &f, TL_HANDLE h) { return f.TLUpdateInterfaceList(h, nullptr, 0); },
             GC_ERR_NOT_INITIALIZED},
            {"TLGetNumInterfaces", [&](auto &f, TL_HANDLE h) { return f.TLGetNumInterfaces(h, &count); },
             GC_ERR_NOT_INITIALIZED},
            {"TLGetInterfaceID", [&](auto &f, TL_HANDLE h) { return f.TLGetInterfaceID(h, 0, nullptr, &size); },
             GC_ERR_INVALID_HANDLE},
            {"TLGetInterfaceInfo",
             [&](auto &f, TL_HANDLE h) { return f.TLGetInterfaceInfo(h, kInterfaceID, 0, &type, nullptr, &size); },
             GC_ERR_INVALID_HANDLE},
            {"TLOpenInterface", [&](auto &f, TL_HANDLE h) { return f.TLOpenInterface(h, kInterfaceID, &hIface); },
             GC_ERR_INVALID_HANDLE},
            {"TLClose again", [&](auto &f, TL_HANDLE h) { return f.TLClose(h); }, GC_ERR_INVALID_HANDLE},
        });
    // GCGetInfo needs no system.
    EXPECT_EQ(gentl_.GCGetInfo(TL_INFO_ID, &type, nullptr, &size), GC_ERR_SUCCESS);
}

TEST_F(SystemExports, ListsTheOneInterface)
{
    uint32_t count = 99;
    ASSERT_EQ(gentl_.TLGetNumInterfaces(hTL_, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
    bool8_t changed = 0;
    ASSERT_EQ(gentl_.TLUpdateInterfaceList(hTL_, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(gentl_.TLUpdateInterfaceList(hTL_, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(gentl_.TLGetNumInterfaces(hTL_, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);

    EXPECT_EQ(QueryText([&](char *text, size_t *size) { return gentl_.TLGetInterfaceID(hTL_, 0, text, size); }),
              kInterfaceID);
    const auto interfaceInfo = [&](INTERFACE_INFO_CMD command) {
        return QueryText([&](char *text, size_t *size) {
            INFO_DATATYPE type = 0;
            return gentl_.TLGetInterfaceInfo(hTL_, kInterfaceID, command, &type, text, size);
        });
    };
    EXPECT_EQ(interfaceInfo(INTERFACE_INFO_ID), kInterfaceID);
    EXPECT_EQ(interfaceInfo(INTERFACE_INFO_DISPLAYNAME), "MIPI CSI-2");
    EXPECT_EQ(interfaceInfo(INTERFACE_INFO_TLTYPE), "Custom");
}

TEST_F(SystemExports, OpensTheInterfaceOnce)
{
    IF_HANDLE hIface = OpenInterface();
    ASSERT_NE(hIface, nullptr);
    IF_HANDLE again = nullptr;
    EXPECT_EQ(gentl_.TLOpenInterface(hTL_, kInterfaceID, &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(LastError(), RecordOf(GC_ERR_RESOURCE_IN_USE));

    TL_HANDLE parent = nullptr;
    EXPECT_EQ(gentl_.IFGetParentTL(hIface, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, hTL_);
    INFO_DATATYPE type = 0;
    EXPECT_EQ(QueryText([&](char *text, size_t *size) {
                  return gentl_.IFGetInfo(hIface, INTERFACE_INFO_DISPLAYNAME, &type, text, size);
              }),
              "MIPI CSI-2");

    ASSERT_EQ(gentl_.IFClose(hIface), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.IFClose(hIface), GC_ERR_INVALID_HANDLE);
    IF_HANDLE reopened = OpenInterface();
    EXPECT_GT(reinterpret_cast<intptr_t>(reopened), reinterpret_cast<intptr_t>(hIface));
}

TEST_F(SystemExports, OpensTheSystemAgainAfterClosingIt)
{
    IF_HANDLE hIface = OpenInterface();
    ASSERT_EQ(gentl_.TLClose(hTL_), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl_.IFUpdateDeviceList(hIface, nullptr, 0), GC_ERR_INVALID_HANDLE);

    const TL_HANDLE first = hTL_;
    ASSERT_EQ(gentl_.TLOpen(&hTL_), GC_ERR_SUCCESS);
    EXPECT_GT(reinterpret_cast<intptr_t>(hTL_), reinterpret_cast<intptr_t>(first));
    EXPECT_EQ(gentl_.TLClose(first), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl_.IFUpdateDeviceList(hIface, nullptr, 0), GC_ERR_INVALID_HANDLE);
    IF_HANDLE reopened = OpenInterface();
    EXPECT_EQ(gentl_.IFUpdateDeviceList(reopened, nullptr, 0), GC_ERR_SUCCESS);
}

TEST(LibraryExports, RefuseBeforeInitialisationWithoutRecording)
{
    const consumer::ProducerFunctions &gentl = TwoCameraProducer();
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    // The record of the last refusal stays: nothing below records -1002.
    INFO_DATATYPE type = 0;
    size_t size = 0;
    TL_HANDLE hTL = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(gentl.GCGetInfo(TL_INFO_ID, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(gentl.TLOpen(&hTL), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(gentl.TLGetNumInterfaces(hTL, &count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(gentl.IFUpdateDeviceList(reinterpret_cast<IF_HANDLE>(0x20), nullptr, 0), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(gentl.GCReadPort(reinterpret_cast<PORT_HANDLE>(0x10), 0, &count, &size), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(LastError().code, GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
}

} // namespace
} // namespace consumer_test
