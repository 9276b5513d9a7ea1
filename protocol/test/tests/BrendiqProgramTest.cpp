// The installed brendiq run with standard input at its end: its banner, its command line
// and its refusals. Needs the sandbox: it runs the installed program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Program.h"
#include "TestFiles.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// A match further along a line does not count, and a line shorter than `start` never matches.
bool AnyLineStartsWith(const std::string& text, const std::string& start) {
    for (const std::string& line : zqtest::splitLines(text)) {
        if (line.compare(0, start.size(), start) == 0) return true;
    }
    return false;
}

zqtest::ProgramResult Brendiq(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"brendiq"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return zqtest::runProgram(argv, 30000);
}

// Pads a one-digit size to two columns: 8 gives " 8 Bytes", 16 gives "16 Bytes".
std::string SizeLine(const char* label, size_t size) {
    std::ostringstream line;
    line << label << (size < 10 ? " " : "") << size << " Bytes";
    return line.str();
}

// The repeated "all" is refused, as CommandLines checks, so the banner can be read without running
// any test group.
TEST(BrendiqProgram, BannerGivesVersionAndThisBuildsSizes) {
    const zqtest::ProgramResult run = Brendiq({"all", "all"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> lines = zqtest::splitLines(run.output);
    ASSERT_GE(lines.size(), 14u) << run.output;
    EXPECT_EQ(lines[0], "Tarvinox Unit Test Suite Version 1.3.0 (Build 99)");
    EXPECT_EQ(lines[1], "Git:   ()");
    // The rest of the line depends on the machine, so only its start is compared.
    EXPECT_EQ(lines[2].compare(0, 6, "Host: "), 0) << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], std::string(72, '-'));
    // The expected text comes from this test's own pointer size: 8 bytes give "64-bit" and
    // "Intel/AMD", 4 give "32-bit" and "ARM". The test must therefore be built for the same target
    // as the installed program.
    EXPECT_EQ(lines[5], "Build: " + std::to_string(sizeof(void*) * 8) + "-bit UNIX/Linux on " +
                            (sizeof(void*) == 8 ? "Intel/AMD" : "ARM"));
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], SizeLine("sizeof( char )      ", sizeof(char)));
    EXPECT_EQ(lines[8], SizeLine("sizeof( int )       ", sizeof(int)));
    EXPECT_EQ(lines[9], SizeLine("sizeof( short )     ", sizeof(short)));
    EXPECT_EQ(lines[10], SizeLine("sizeof( long )      ", sizeof(long)));
    EXPECT_EQ(lines[11], SizeLine("sizeof( long long ) ", sizeof(long long)));
    EXPECT_EQ(lines[12], "");
}

// Each case lists texts the output must contain and texts it must not. A refused command line
// still exits with status 0, so the refusal shows in the output alone.
TEST(BrendiqProgram, CommandLines) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::string options = "------------------------------------------------------------"
                                "------------\nOptions:\n\n";
    // Arguments are case-sensitive: "all" is known, "ALL" is not. "compliance" is refused after
    // another argument, but in first place it gets its own message about missing parameters. With
    // no arguments or just "prompt" the program asks about each group; standard input is at its
    // end, so the questions follow one another on one line and no group starts.
    const std::vector<Case> cases = {
        {{"all", "all"},
         {options, "\nALL:    All test groups will be run.\nDuplicate argument entered: all\n\n"},
         {"Run "}},
        {{"ALL"}, {options, "\nInvalid argument entered: ALL\n\n"}, {"Run "}},
        {{"prompt", "compliance"},
         {"PROMPT: User will be prompted to press a key between tests.\n"
          "Invalid argument entered: compliance\n\n"},
         {"Run ", "Press ENTER"}},
        {{"series", "prompt", "series"},
         {"SERIES: Pseudo-number algorithm will be tested for series-length.\n"
          "PROMPT: User will be prompted to press a key between tests.\n"
          "Duplicate argument entered: series\n"},
         {"Run "}},
        {{"compliance", "dev", "127.0.0.1"},
         {"\nCompliance testing requires subject-name, IP and port parameters.\n"},
         {"Options:", "Testing Tarvinox Compliance"}},
        {{},
         {options, "\nNo command line options specified.\n\n",
          "Run Interface Tests? (y/N) Run Message Digest Tests? (y/N) "
          "Run Symmetric Encryption Tests? (y/N) Run Pseudo-Random Tests? (y/N) "
          "Run Multiple-Precision Integer Tests? (y/N) Run Asymmetric Encryption Tests? (y/N) "
          "Run Encoding Algorithm Tests? (y/N) "},
         {"Run Thread Tests?"}},
        {{"prompt"},
         {"\n\nPress ENTER to continue. Run Interface Tests? (y/N) "},
         {"Run Thread Tests?"}},
    };
    for (const Case& c : cases) {
        std::string name = "brendiq";
        for (const std::string& argument : c.arguments) name += " " + argument;
        // Names the command line in every failure of this round, since the cases share the same
        // checks.
        SCOPED_TRACE(name);
        const zqtest::ProgramResult run = Brendiq(c.arguments);
        EXPECT_EQ(run.status, 0) << run.errors;
        for (const std::string& text : c.present) EXPECT_THAT(run.output, HasSubstr(text));
        for (const std::string& text : c.absent) EXPECT_THAT(run.output, Not(HasSubstr(text)));
        // Group headings such as "Testing RSA" begin a line, so one found there would mean that a
        // group had run.
        EXPECT_FALSE(AnyLineStartsWith(run.output, "Testing")) << run.output;
    }
}

// The trailing "x" is one argument more than the mode needs, and the run goes ahead all the same.
// Just the frame is checked, so the outcome does not depend on a device answering at that port.
TEST(BrendiqProgram, ComplianceWithItsParametersRunsFramedByItsHeadings) {
    const zqtest::ProgramResult run = Brendiq({"compliance", "dev", "127.0.0.1", "4197", "x"});
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string rule(72, '-');
    EXPECT_THAT(run.output, HasSubstr("\n" + rule + "\nTesting Tarvinox Compliance\n" + rule +
                                      "\n\n"));
    EXPECT_THAT(run.output, HasSubstr("\nEnd of Tarvinox Compliance tests\n\n"));
    EXPECT_THAT(run.output, Not(HasSubstr("Options:")));
}

}  // namespace
