// The digest, cipher and pseudo-random tests run on the library: their result lines, the
// lines around them, and the console format the pseudo-random test leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "TestConsole.h"
#include "TestFiles.h"
#include "UnitTests.h"

namespace {

using testing::HasSubstr;
using testing::Not;

/// Runs `test` without options and returns what it wrote to standard output.
std::string Output(UnitTest test) {
    // These options are globals shared by the whole program, so they are cleared before each run
    // and a value set elsewhere cannot change the output.
    g_uAll = 0;
    g_uPrompt = 0;
    g_uSeries = 0;
    testing::internal::CaptureStdout();
    test();
    // The capture works on the file descriptor, so text still held in the stream's buffer would be
    // missing here and turn up in later output.
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

/// The result lines of `output`, those that start with "OK" or "FAIL".
std::vector<std::string> Results(const std::string& output) {
    std::vector<std::string> results;
    for (const std::string& line : zqtest::splitLines(output)) {
        // Searching backwards from position 0 can only match at the start of the line, so an "OK"
        // further along is not counted. FAIL lines are kept too, so that a failure shows up as a
        // difference in the comparison.
        if (line.rfind("OK", 0) == 0 || line.rfind("FAIL", 0) == 0) results.push_back(line);
    }
    return results;
}

/// "OK" + prefix + " k of n" for k from 1 to n.
std::vector<std::string> Numbered(const std::string& prefix, unsigned int n) {
    // For " MD5::HashBuf()" and 7 the list runs from "OK MD5::HashBuf() 1 of 7" to "OK
    // MD5::HashBuf() 7 of 7". The prefix brings its own leading space.
    std::vector<std::string> lines;
    for (unsigned int k = 1; k <= n; ++k) lines.push_back("OK" + prefix + " " + std::to_string(k) + " of " + std::to_string(n));
    return lines;
}

// One digest test with what it should print. The label begins with a space because it is used as
// the prefix of the result lines, and the name of the test case is cut from it as well.
struct DigestRun {
    UnitTest test;
    const char* label;
    unsigned int messages;
    const char* closing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DigestRun. Without it, failure messages would show the struct as raw bytes.
void PrintTo(const DigestRun& run, std::ostream* out) {
    *out << run.label;
}

class DigestOutputTest : public testing::TestWithParam<DigestRun> {};

TEST_P(DigestOutputTest, EveryMessagePasses) {
    const DigestRun& run = GetParam();
    const std::string output = Output(run.test);
    // Comparing whole lists catches a failed, missing, repeated or misplaced result in one step.
    EXPECT_EQ(Results(output), Numbered(run.label, run.messages)) << output;
    EXPECT_THAT(output, HasSubstr("\n" + std::string(run.closing) + "\n\n"));
    EXPECT_EQ(zqtest::splitLines(output).front(), std::string(72, '-'));
}

INSTANTIATE_TEST_SUITE_P(Digests, DigestOutputTest,
                         testing::Values(DigestRun{TestMD5, " MD5::HashBuf()", 7, "End of MD5 tests"},
                                         DigestRun{TestSHA1, " SHA1::HashBuf()", 6, "End of SHA-1 tests"},
                                         DigestRun{TestSHA256, " SHA256::HashBuf()", 6, "End of SHA-256 tests"},
                                         DigestRun{TestSHA224, " SHA224::HashBuf()", 6, "End of SHA-224 tests"},
                                         DigestRun{TestSHA512, " SHA512::HashBuf()", 6, "End of SHA-512 tests"},
                                         DigestRun{TestSHA384, " SHA384::HashBuf()", 6, "End of SHA-384 tests"}),
                         [](const testing::TestParamInfo<DigestRun>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // leading space and everything from "::" on are dropped: in "
                             // SHA256::HashBuf()" the colons are at 7, and 6 characters from
                             // position 1 give "SHA256".
                             const std::string label = info.param.label;
                             return label.substr(1, label.find("::") - 1);
                         });

TEST(DigestOutput, TheEmptyMessageDumpsNoLineAndTheMillionIsNeverDumped) {
    const std::string md5 = Output(TestMD5);
    // With no bytes to dump, the vector's heading is followed directly by the blank lines and the
    // digest.
    EXPECT_THAT(md5, HasSubstr("\nVector:\n\n\nMD-5:\n\n0000  D4 1D 8C D9"));
    const std::string sha1 = Output(TestSHA1);
    EXPECT_THAT(sha1, HasSubstr("\nVector: 1 million x 'a'\n\nSHA-1:\n\n0000  34 AA 97 3C"));
    const std::string sha224 = Output(TestSHA224);
    // A SHA-224 digest is 28 bytes: two dump lines, the second of 12 bytes.
    EXPECT_THAT(sha224, HasSubstr("SHA-224:\n\n0000  23 09 7D 22"));
    // The second line starts at offset 0010, which is 16 in hex, and is padded for the four
    // missing bytes so that the bar stays in its column.
    EXPECT_THAT(sha224, HasSubstr("\n0010  2A AD BC E4 BD A0 B3 F7 E3 6C 9D A7             |"));
}

TEST(CipherOutput, EveryDesItemPassesInTestOrder) {
    const std::string output = Output(TestDES);
    std::vector<std::string> expected;
    const char* const prefixes[] = {" DES-ECB", " DES-CBC", " DES-CFB", " DES-OFB",
                                    " DES-EDE-ECB", " DES-EDE-CBC", " DES-EDE-CFB", " DES-EDE-OFB"};
    for (const char* prefix : prefixes) {
        // Eight modes with 20 pairs each, and encryption is reported before decryption of the same
        // item.
        for (unsigned int k = 1; k <= 20; ++k) {
            expected.push_back("OK" + std::string(prefix) + " Encrypt() " + std::to_string(k) + " of 20");
            expected.push_back("OK" + std::string(prefix) + " Decrypt() " + std::to_string(k) + " of 20");
        }
        // The part with varying keys follows the numbered items of this mode only, and its six
        // pairs carry no count. That makes 166 pairs, or 332 result lines, in all.
        if (std::string(prefix) == " DES-EDE-ECB") {
            for (int block = 0; block < 6; ++block) {
                expected.push_back("OK DES-EDE-ECB Encrypt()");
                expected.push_back("OK DES-EDE-ECB Decrypt()");
            }
        }
    }
    EXPECT_EQ(Results(output), expected) << output;
    EXPECT_THAT(output, HasSubstr("\nTesting DES-EDE-ECB (Varying Keys)\n\n"));
    EXPECT_THAT(output, HasSubstr("\n\nEnd of DES tests\n\n"));
}

TEST(CipherOutput, EveryAesItemPassesAndTheFirstCbcHeaderFollowsAtOnce) {
    const std::string output = Output(TestAES);
    std::vector<std::string> expected;
    const struct {
        const char* prefix;
        unsigned int n;
    } groups[] = {{" AES128ECB", 5}, {" AES192ECB", 4}, {" AES256ECB", 4},
                  {" AES128CBC", 4}, {" AES192CBC", 4}, {" AES256CBC", 4}};
    // The six groups hold 5 + 5 x 4 = 25 items, so 50 result lines are expected, ECB before CBC
    // and shorter keys first.
    for (const auto& group : groups) {
        for (unsigned int k = 1; k <= group.n; ++k) {
            const std::string count = " " + std::to_string(k) + " of " + std::to_string(group.n);
            expected.push_back("OK" + std::string(group.prefix) + "::Encrypt()" + count);
            expected.push_back("OK" + std::string(group.prefix) + "::Decrypt()" + count);
        }
    }
    EXPECT_EQ(Results(output), expected) << output;
    // The headers are not spaced alike: no blank line comes before the first CBC header, but one
    // does between two ECB groups, as the next check shows.
    EXPECT_THAT(output, HasSubstr("OK AES256ECB::Decrypt() 4 of 4\nTesting AES128CBC::Encrypt and AES128CBC::Decrypt\n"));
    EXPECT_THAT(output, HasSubstr("OK AES128ECB::Decrypt() 5 of 5\n\nTesting AES192ECB::Encrypt"));
}

TEST(RandomOutput, ThePrngKnownAnswerPasses) {
    const std::string output = Output(TestANSIPRNG);
    // The expected list has a single entry, so an extra result line fails the test as much as a
    // FAIL does.
    EXPECT_EQ(Results(output), std::vector<std::string>{"OK ANSI X9.31 1 of 1"}) << output;
    EXPECT_THAT(output, HasSubstr("\nEnd of ANSI X9.31 pseudo-random number tests\n\n"));
}

// The verdicts depend on the sample; the lines and their forms do not.
TEST(RandomOutput, TheFastTestWritesEveryStepButTheSeries) {
    const std::string output = Output(TestRandom);
    const std::vector<std::string> lines = zqtest::splitLines(output);
    size_t sampleLines = 0;
    for (const std::string& line : lines) {
        // Recognises a line of the sample dump by its shape: a space and eight hex digits take 9
        // characters, so eight such words fill 72. The size is tested first, which keeps the look
        // at position 9 in range. The 80 lines then have room for 640 words, or 20,480 bits,
        // enough for the 20,000 that are counted.
        if (line.size() == 72 && line[0] == ' ' && line[9] == ' ' && line.find_first_not_of(" 0123456789abcdef") == std::string::npos) {
            ++sampleLines;
        }
    }
    EXPECT_EQ(sampleLines, 80u) << output;
    // The first and the last line of the count by bit, for the lowest and the highest bit of a
    // 32-bit word.
    EXPECT_THAT(output, HasSubstr("\n 00000001 = "));
    EXPECT_THAT(output, HasSubstr("\n 80000000 = "));
    EXPECT_THAT(output, HasSubstr("\n Average Distribution by Bit = "));
    EXPECT_THAT(output, HasSubstr(" Total ones in 20,000 random bits = "));
    EXPECT_THAT(output, HasSubstr("\n 0f : "));
    EXPECT_THAT(output, HasSubstr(" the FIPS 140-2 acceptable range of 2.16 to 46.17\n"));
    EXPECT_THAT(output, HasSubstr("\n 1 one  = "));
    EXPECT_THAT(output, HasSubstr("\n>5 ones = "));
    EXPECT_THAT(output, HasSubstr("\n Random() time: "));
    EXPECT_THAT(output, HasSubstr("\n\nEnd of fast pseudo-random number tests\n\n"));
    // The series is left out because Output() sets g_uSeries to 0.
    EXPECT_THAT(output, Not(HasSubstr("Measuring length of random series")));
}

// The console's format is shared by all tests and never restored.
TEST(RandomOutput, TheFastTestLeavesTheConsoleFormatAsItSays) {
    // The returned text is ignored; the run is needed only for the state it leaves in std::cout.
    Output(TestRandom);
    const std::ios_base::fmtflags flags = std::cout.flags();
    // Each group of flags is masked out and compared on its own, so unrelated flags do not matter.
    EXPECT_EQ(flags & std::ios_base::basefield, std::ios_base::dec);
    EXPECT_EQ(flags & std::ios_base::adjustfield, std::ios_base::left);
    EXPECT_EQ(flags & std::ios_base::floatfield, std::ios_base::scientific);
    EXPECT_EQ(std::cout.fill(), '0');
    EXPECT_EQ(std::cout.precision(), 6);
    // Puts back the standard flags and fill character, so that tests run after this one do not
    // inherit zero padding or scientific notation. The precision needs no reset, as 6 is the
    // default.
    std::cout.flags(std::ios_base::dec | std::ios_base::skipws);
    std::cout.fill(' ');
}

}  // namespace
