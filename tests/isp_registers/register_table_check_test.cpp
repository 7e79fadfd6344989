// The register tables are checked when the API is generated: these cases run
// the generator on small tables and expect it to refuse each kind of fault
// with a message that names it.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// The ten column names; every row of a block must have ten tab-separated cells.
const char kHeader[] = "address\twidth\tregister\tfield\tbits\tkind\tscale\tgetter\tsetter\trange\n";

// A block of three registers: a 16-bit register with a checked whole-register
// setter, a field and a flag; a signed fixed-point register; a 32-bit word.
const char kGoodRows[] = "0x6000\t16\tDBG\twhole\t15..0\tunsigned\t1\traw\tchecked_int\t0...65535\n"
                         "0x6000\t16\tDBG\tDbg_MODE\t7..2\tunsigned\t1\traw\tchecked_int\t0...63\n"
                         "0x6000\t16\tDBG\tDBG_bit8\t8\tunsigned\t1\traw\tflag\t-\n"
                         "0x6002\t16\tDAMPER\twhole\t15..0\tsigned\t2^-12\tscaled\tchecked_scaled\t-8...7.99976\n"
                         "0x6004\t32\tREG_6004\twhole\t31..0\tunsigned\t1\traw\tword\t-\n";

// Totals for kGoodRows: 3 registers (two 16-bit, one 32-bit), 5 fields and 10 accessors, one
// getter and one setter per field. The getters are 4 raw and 1 scaled, and the setters are 2
// checked_int, 1 flag, 1 checked_scaled and 1 word, which adds up to 10.
const char kGoodCounts[] = "registers 3\nregisters16 2\nregisters32 1\nfields 5\naccessors 10\n"
                           "raw 4\nscaled 1\nflag 1\nword 1\nfixword 0\nchecked_int 2\nchecked_scaled 1\n";

// exitCode is -1 when the command could not be started or did not exit normally. output holds
// stdout and stderr together, through 2>&1.
struct Outcome {
    int exitCode;
    std::string output;
};

class RegisterTableCheck : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the buffer in place and creates the directory, giving each
    // test its own empty table directory.
    RegisterTableCheck()
    {
        std::string pattern = (fs::temp_directory_path() / "isp_tables_XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    // Removes the directory and every file a test wrote into it.
    ~RegisterTableCheck() override { fs::remove_all(dir_); }

    // The temporary ofstream is destroyed at the end of the statement, so the file is flushed and
    // closed before the generator reads it.
    void writeFile(const std::string &name, const std::string &text) { std::ofstream(dir_ / name) << text; }

    // Writing the same block again overwrites both of its files, which lets the looped cases reuse
    // one directory.
    void writeBlock(const std::string &block, const std::string &rows, const std::string &counts)
    {
        writeFile(block + ".tsv", "# test block\n" + std::string(kHeader) + rows);
        writeFile(block + ".counts", counts);
    }

    // Runs the interpreter and generator named by ISP_REGISTER_PYTHON and ISP_REGISTER_GENERATOR
    // on the directory in --check mode. It collects the output through popen and decodes the
    // status from pclose.
    Outcome check()
    {
        const std::string command = std::string(ISP_REGISTER_PYTHON) + " " + ISP_REGISTER_GENERATOR + " --tables " +
                                    dir_.string() + " --check 2>&1";
        Outcome outcome{-1, {}};
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe)
            return outcome;
        std::array<char, 512> buffer{};
        // fgets reads at most 511 characters at a time, so a longer line arrives in several
        // pieces, appended in order.
        while (fgets(buffer.data(), buffer.size(), pipe))
            outcome.output += buffer.data();
        const int status = pclose(pipe);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    fs::path dir_;
};

TEST_F(RegisterTableCheck, ConsistentTablesPass)
{
    writeBlock("system", kGoodRows, kGoodCounts);
    const Outcome outcome = check();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

// Replaces only the first occurrence. The from text must be present, because find's npos passed to
// replace throws std::out_of_range.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST_F(RegisterTableCheck, EachFaultOfABlockIsRefusedWithItsMessage)
{
    struct Case {
        const char *fault;
        std::string rows;
        std::string counts;
        const char *message;
    };
    // Each case changes one thing in the good block. "registers overlap" moves the 32-bit REG_6004
    // onto DBG at 0x6000, and "a misaligned register" puts it at 0x6006, which is not a multiple
    // of 4. "a repeated accessor name" renames DBG_bit8 to Dbg_MODE.
    const Case cases[] = {
        {"a count differs", kGoodRows, replaced(kGoodCounts, "fields 5", "fields 6"),
         "register counts of block 'system' do not match:\n  fields: "},
        {"a printed range differs", replaced(kGoodRows, "-8...7.99976", "-8...8"), kGoodCounts,
         "range '-8...8' of DAMPER differs from its field's range '-8...7.99976'"},
        {"registers overlap", replaced(kGoodRows, "0x6004\t32", "0x6000\t32"), kGoodCounts, "was DBG (16 bits)"},
        {"a flag setter on a wide field", replaced(kGoodRows, "DBG_bit8\t8", "DBG_bit8\t9..8"), kGoodCounts,
         "a flag setter needs a 1-bit field"},
        {"a word setter on a 16-bit register",
         replaced(kGoodRows, "0x6004\t32\tREG_6004\twhole\t31..0", "0x6004\t16\tREG_6004\twhole\t15..0"), kGoodCounts,
         "a word setter needs a whole 32-bit register"},
        {"a raw getter of a signed field", replaced(kGoodRows, "Dbg_MODE\t7..2\tunsigned", "Dbg_MODE\t7..2\tsigned"),
         kGoodCounts, "a raw getter needs an unsigned field with scale 1"},
        {"bits outside the register", replaced(kGoodRows, "DBG_bit8\t8", "DBG_bit8\t16"), kGoodCounts,
         "lie outside the 16-bit register"},
        {"a misaligned register", replaced(kGoodRows, "0x6004\t32", "0x6006\t32"), kGoodCounts, "is not aligned"},
        {"a repeated accessor name", replaced(kGoodRows, "DBG_bit8\t8", "Dbg_MODE\t8"), kGoodCounts,
         "accessor get_Dbg_MODE is already defined"},
        {"a missing column", replaced(kGoodRows, "\tflag\t-\n", "\tflag\n"), kGoodCounts, "9 columns, expected 10"},
        {"a missing count", kGoodRows, replaced(kGoodCounts, "fixword 0\n", ""), "missing counts: fixword"},
    };
    // SCOPED_TRACE labels any failure with the case's fault, and each case rewrites the same
    // block's files before running.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        writeBlock("system", c.rows, c.counts);
        const Outcome outcome = check();
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
}

TEST_F(RegisterTableCheck, ATableWithoutCountsIsRefused)
{
    // Only the .tsv file is written, so the block has no .counts file.
    writeFile("system.tsv", std::string(kHeader) + kGoodRows);
    const Outcome outcome = check();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("the block has no counts file"), std::string::npos) << outcome.output;
}

TEST_F(RegisterTableCheck, BlocksMayNotOverlapOrShareAccessorNames)
{
    writeBlock("system", kGoodRows, kGoodCounts);
    // The 16-bit OTHER at 0x6004 lands on the bytes of system's 32-bit REG_6004.
    writeBlock("other", "0x6004\t16\tOTHER\twhole\t15..0\tunsigned\t1\traw\tchecked_int\t0...65535\n",
               "registers 1\nregisters16 1\nregisters32 0\nfields 1\naccessors 2\n"
               "raw 1\nscaled 0\nflag 0\nword 0\nfixword 0\nchecked_int 1\nchecked_scaled 0\n");
    Outcome outcome = check();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("register 0x6004 was OTHER (16 bits)"), std::string::npos) << outcome.output;

    // Moving the register to 0x7000 removes the overlap, but naming it DBG repeats the name of
    // system's whole-register accessor get_DBG.
    writeBlock("other", "0x7000\t16\tDBG\twhole\t15..0\tunsigned\t1\traw\tchecked_int\t0...65535\n",
               "registers 1\nregisters16 1\nregisters32 0\nfields 1\naccessors 2\n"
               "raw 1\nscaled 0\nflag 0\nword 0\nfixword 0\nchecked_int 1\nchecked_scaled 0\n");
    outcome = check();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("accessor get_DBG is already defined"), std::string::npos) << outcome.output;
}

TEST_F(RegisterTableCheck, TheClassTotalsApplyOnceEveryBlockTheyNameIsPresent)
{
    writeBlock("system", kGoodRows, kGoodCounts);
    // The first line of total.counts lists the blocks the totals cover. Because control is not
    // present, the wrong total of 7 fields is not applied and the check passes.
    writeFile("total.counts", std::string("blocks system,control\n") + replaced(kGoodCounts, "fields 5", "fields 7"));
    Outcome outcome = check();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;

    // Now every listed block is present, so the wrong total is checked and refused.
    writeFile("total.counts", std::string("blocks system\n") + replaced(kGoodCounts, "fields 5", "fields 7"));
    outcome = check();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("register counts of the whole class do not match"), std::string::npos)
        << outcome.output;
}

} // namespace
