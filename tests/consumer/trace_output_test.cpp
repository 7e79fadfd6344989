// The call trace that a fresh process prints for a fixed sequence of calls,
// under the settings of GENTL_TRACE_FLAGS and GENTL_TRACE_LEVEL.

#include <cctype>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/consumer/process_runner.h"

namespace {

// Each line of the full trace with its group: E entry lines (0x400, level 4),
// X exit lines (0x400, level 5), S failure texts (0x2, level 2), N success
// texts and information replies (0x2, level 5). Pointers to the caller's
// variables are shown as <address>.
struct TracedLine {
    char group;
    const char *text;
};

constexpr TracedLine kFullTrace[] = {
    {'E', "--> Entry to GCGetLastError:"},
    {'E', "piErrorCode=(nil), sErrText=(nil), piSize=(nil)"},
    {'S', "Module not initialized"},
    {'X', "<-- Exit from GCGetLastError:"},
    {'X', "Status = 0xfffffc16"},
    {'E', "--> Entry to GCInitLib"},
    {'X', "<-- Exit from GCInitLib:"},
    {'X', "Status = 0x00000000"},
    {'E', "--> Entry to TLGetInterfaceInfo:"},
    {'E', "hTL=0x10, sIfaceID='NULL', iInfoCmd=3, piType=(nil), pBuffer=(nil), piSize=(nil)"},
    {'S', "Given handle does not support the operation"},
    {'X', "<-- Exit from TLGetInterfaceInfo:"},
    {'X', "Status = 0xfffffc12"},
    {'E', "--> Entry to GCReadPort:"},
    {'E', "hPort=0x20, iAddress=0x1234, pBuffer=(nil), iSize=-1"},
    {'S', "One of the parameter given was not valid or out of range"},
    {'X', "<-- Exit from GCReadPort:"},
    {'X', "Status = 0xfffffc0f"},
    {'E', "--> Entry to DSFlushQueue:"},
    {'E', "hDataStream=0x30, iOperation=2:ACQ_QUEUE_ALL_TO_INPUT"},
    {'S', "Given handle does not support the operation"},
    {'X', "<-- Exit from DSFlushQueue:"},
    {'X', "Status = 0xfffffc12"},
    {'E', "--> Entry to DSFlushQueue:"},
    {'E', "hDataStream=0x30, iOperation=7:<...>"},
    {'S', "Given handle does not support the operation"},
    {'X', "<-- Exit from DSFlushQueue:"},
    {'X', "Status = 0xfffffc12"},
    {'E', "--> Entry to TLGetNumInterfaces:"},
    {'E', "hTL=0x10, piNumIfaces=(nil)"},
    {'S', "Module not initialized"},
    {'X', "<-- Exit from TLGetNumInterfaces:"},
    {'X', "Status = 0xfffffc16  Num=0"},
    {'E', "--> Entry to TLOpen:"},
    {'E', "phTL=<address>"},
    {'N', "Identifier 'MODULE_PRIVATE_INFO_TL_TYPE_VALUE' (INFO_DATATYPE_INT32 type, 4 size) : 6 "},
    {'N', "Identifier 'TL_INFO_VENDOR' (INFO_DATATYPE_STRING type, 7 size) : Veltra "},
    {'N', "Identifier 'TL_INFO_MODEL' (INFO_DATATYPE_STRING type, 14 size) : kwM3800-25xne "},
    {'N', "Identifier 'TL_INFO_VERSION' (INFO_DATATYPE_STRING type, 6 size) : 2.1.0 "},
    {'N', "Identifier 'TL_INFO_DISPLAYNAME' (INFO_DATATYPE_STRING type, 27 size) : Veltra XELO GenTL Producer "},
    {'N', "Identifier 'TL_INFO_TLTYPE' (INFO_DATATYPE_STRING type, 7 size) : Custom "},
    {'N', "Identifier 'TL_INFO_ID' (INFO_DATATYPE_STRING type, 20 size) : VeltraXeloGenTL.cti "},
    {'N', "No Error"},
    {'X', "<-- Exit from TLOpen:"},
    {'X', "Status = 0x00000000"},
    {'E', "--> Entry to TLUpdateInterfaceList:"},
    {'E', "hTL=0x10, pbChanged=(nil), iTimeout=100"},
    {'N', "No Error"},
    {'X', "<-- Exit from TLUpdateInterfaceList:"},
    {'X', "Status = 0x00000000"},
    {'E', "--> Entry to TLGetNumInterfaces:"},
    {'E', "hTL=0x10, piNumIfaces=<address>"},
    {'N', "No Error"},
    {'X', "<-- Exit from TLGetNumInterfaces:"},
    {'X', "Status = 0x00000000  Num=1"},
    {'E', "--> Entry to GCGetInfo:"},
    {'E', "iInfoCmd=1, piType=<address>, pBuffer=<address>, piSize=<address>"},
    {'N', "Identifier 'TL_INFO_VENDOR' (INFO_DATATYPE_STRING type, 7 size) : Veltra "},
    {'N', "No Error"},
    {'X', "<-- Exit from GCGetInfo:"},
    {'X', "Status = 0x00000000"},
    {'E', "--> Entry to TLOpenInterface:"},
    {'E', "hTL=0x10, phIface=<address>"},
    {'N', "Identifier 'MODULE_PRIVATE_INFO_TL_TYPE_VALUE' (INFO_DATATYPE_INT32 type, 4 size) : 5 "},
    {'N', "Identifier 'INTERFACE_INFO_ID' (INFO_DATATYPE_STRING type, 35 size) : Veltra XELO GenTL Interface Module "},
    {'N', "Identifier 'INTERFACE_INFO_DISPLAYNAME' (INFO_DATATYPE_STRING type, 11 size) : MIPI CSI-2 "},
    {'N', "Identifier 'INTERFACE_INFO_TLTYPE' (INFO_DATATYPE_STRING type, 7 size) : Custom "},
    {'N', "No Error"},
    {'X', "<-- Exit from TLOpenInterface:"},
    {'X', "Status = 0x00000000"},
    {'E', "--> Entry to IFOpenDevice:"},
    {'E', "hIface=0x20, sDeviceID='none', iOpenFlags=5, phDevice=(nil)"},
    {'S', "One of the parameter given was not valid or out of range"},
    {'X', "<-- Exit from IFOpenDevice:"},
    {'X', "Status = 0xfffffc0f"},
    {'E', "--> Entry to GCReadPort:"},
    {'E', "hPort=0x10, iAddress=0x2, pBuffer=<address>, iSize=4"},
    {'S', "Register 2 is not available."},
    {'X', "<-- Exit from GCReadPort:"},
    {'X', "Status = 0xfffffc09"},
    {'E', "--> Entry to IFClose:"},
    {'E', "hIface=0x20"},
    {'N', "Identifier 'INTERFACE_INFO_ID' (INFO_DATATYPE_STRING type, 35 size) : Veltra XELO GenTL Interface Module "},
    {'N', "No Error"},
    {'X', "<-- Exit from IFClose:"},
    {'X', "Status = 0x00000000"},
    {'E', "--> Entry to TLClose:"},
    {'E', "hTL=0x10"},
    {'X', "<-- Exit from TLClose:"},
    {'X', "Status = 0x00000000"},
    {'E', "--> Entry to GCCloseLib"},
    {'X', "<-- Exit from GCCloseLib:"},
    {'X', "Status = 0x00000000"},
};

struct TraceCase {
    const char *name;
    const char *flags; // null: variable absent
    const char *level;
    const char *groups; // the groups of kFullTrace that appear
};

std::string ExpectedTrace(const std::string &groups)
{
    std::string text;
    for (const TracedLine &line : kFullTrace) {
        if (groups.find(line.group) != std::string::npos)
            text += std::string(line.text) + "\n";
    }
    return text;
}

// Pointers longer than eight hexadecimal digits (the caller's variables, never
// a handle or a status) replaced by "<address>".
std::string MaskAddresses(const std::string &text)
{
    std::string masked;
    for (size_t at = 0; at < text.size();) {
        size_t digits = 0;
        if (text.compare(at, 2, "0x") == 0) {
            while (at + 2 + digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 2 + digits])))
                ++digits;
        }
        if (digits > 8) {
            masked += "<address>";
            at += 2 + digits;
        } else {
            masked += text[at++];
        }
    }
    return masked;
}

class TraceOutput : public testing::TestWithParam<TraceCase> {};

TEST_P(TraceOutput, PrintsTheGroupsThatFlagsAndLevelSelect)
{
    const TraceCase &settings = GetParam();
    std::map<std::string, std::string> environment;
    if (settings.flags != nullptr)
        environment["GENTL_TRACE_FLAGS"] = settings.flags;
    if (settings.level != nullptr)
        environment["GENTL_TRACE_LEVEL"] = settings.level;
    const consumer_test::ProcessResult result =
        consumer_test::RunProcess({PRODUCER_PROBE_PATH, SIM_PRODUCER_LIBRARY_PATH, "trace"}, environment);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(MaskAddresses(result.standardError), ExpectedTrace(settings.groups));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TraceOutput,
    testing::Values(TraceCase{"Unset", nullptr, nullptr, ""}, TraceCase{"LevelUnset", "0x402", nullptr, ""},
                    TraceCase{"CallsAtLevel4", "0x400", "4", "E"}, TraceCase{"CallsAtLevel5", "0x400", "5", "EX"},
                    TraceCase{"CallsAndFailuresAtLevel4", "0x402", "4", "ES"},
                    TraceCase{"CallsAndStatus", "0x402", "5", "EXSN"}, TraceCase{"DecimalFlags", "1026", "5", "EXSN"},
                    TraceCase{"OctalFlags", "02002", "5", "EXSN"}, TraceCase{"StatusAtLevel1", "0x2", "1", ""},
                    TraceCase{"StatusAtLevel2", "0x2", "2", "S"}, TraceCase{"NegativeLevel", "0x2", "-1", "SN"},
                    TraceCase{"AllOtherBits", "0xfffffffd", "5", "EX"}, TraceCase{"FlagsNotANumber", "abc", "5", ""},
                    TraceCase{"LevelNotANumber", "0x402", "abc", ""}, TraceCase{"UnusedBit", "0x1", "5", ""}),
    [](const testing::TestParamInfo<TraceCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
