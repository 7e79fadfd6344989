// The call trace that a fresh process prints for a fixed sequence of calls,
// under the settings of GENTL_TRACE_FLAGS and GENTL_TRACE_LEVEL.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/consumer/process_runner.h"

namespace {

// Each line of the full trace with its group: E entry lines (0x400, level 4),
// X exit lines (0x400, level 5), S failure texts (0x2, level 2).
struct TracedLine {
    char group;
    const char* text;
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
    {'S', "Requested operation is not implemented"},
    {'X', "<-- Exit from TLGetInterfaceInfo:"},
    {'X', "Status = 0xfffffc15"},
    {'E', "--> Entry to GCReadPort:"},
    {'E', "hPort=0x20, iAddress=0x1234, pBuffer=(nil), iSize=-1"},
    {'S', "Requested operation is not implemented"},
    {'X', "<-- Exit from GCReadPort:"},
    {'X', "Status = 0xfffffc15"},
    {'E', "--> Entry to DSFlushQueue:"},
    {'E', "hDataStream=0x30, iOperation=2:ACQ_QUEUE_ALL_TO_INPUT"},
    {'S', "Requested operation is not implemented"},
    {'X', "<-- Exit from DSFlushQueue:"},
    {'X', "Status = 0xfffffc15"},
    {'E', "--> Entry to DSFlushQueue:"},
    {'E', "hDataStream=0x30, iOperation=7:<...>"},
    {'S', "Requested operation is not implemented"},
    {'X', "<-- Exit from DSFlushQueue:"},
    {'X', "Status = 0xfffffc15"},
    {'E', "--> Entry to TLGetNumInterfaces:"},
    {'E', "hTL=0x10, piNumIfaces=(nil)"},
    {'S', "Requested operation is not implemented"},
    {'X', "<-- Exit from TLGetNumInterfaces:"},
    {'X', "Status = 0xfffffc15  Num=0"},
    {'E', "--> Entry to GCCloseLib"},
    {'X', "<-- Exit from GCCloseLib:"},
    {'X', "Status = 0x00000000"},
};

struct TraceCase {
    const char* name;
    const char* flags;  // null: variable absent
    const char* level;
    const char* groups; // the groups of kFullTrace that appear
};

std::string ExpectedTrace(const std::string& groups)
{
    std::string text;
    for (const TracedLine& line : kFullTrace) {
        if (groups.find(line.group) != std::string::npos)
            text += std::string(line.text) + "\n";
    }
    return text;
}

class TraceOutput : public testing::TestWithParam<TraceCase> {};

TEST_P(TraceOutput, PrintsTheGroupsThatFlagsAndLevelSelect)
{
    const TraceCase& settings = GetParam();
    std::map<std::string, std::string> environment;
    if (settings.flags != nullptr)
        environment["GENTL_TRACE_FLAGS"] = settings.flags;
    if (settings.level != nullptr)
        environment["GENTL_TRACE_LEVEL"] = settings.level;
    const consumer_test::ProcessResult result =
        consumer_test::RunProcess({PRODUCER_PROBE_PATH, PRODUCER_LIBRARY_PATH, "trace"}, environment);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, ExpectedTrace(settings.groups));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TraceOutput,
    testing::Values(TraceCase{"Unset", nullptr, nullptr, ""},
                    TraceCase{"LevelUnset", "0x402", nullptr, ""},
                    TraceCase{"CallsAtLevel4", "0x400", "4", "E"},
                    TraceCase{"CallsAtLevel5", "0x400", "5", "EX"},
                    TraceCase{"CallsAndStatus", "0x402", "5", "EXS"},
                    TraceCase{"DecimalFlags", "1026", "5", "EXS"},
                    TraceCase{"OctalFlags", "02002", "5", "EXS"},
                    TraceCase{"StatusAtLevel1", "0x2", "1", ""},
                    TraceCase{"StatusAtLevel2", "0x2", "2", "S"},
                    TraceCase{"NegativeLevel", "0x2", "-1", "S"},
                    TraceCase{"AllOtherBits", "0xfffffffd", "5", "EX"},
                    TraceCase{"FlagsNotANumber", "abc", "5", ""},
                    TraceCase{"LevelNotANumber", "0x402", "abc", ""},
                    TraceCase{"UnusedBit", "0x1", "5", ""}),
    [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

} // namespace
