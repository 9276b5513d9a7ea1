// The byte dump, the Base64 test and the public-key tests, run in a temp folder with their
// console captured; the key and certificate files they leave are read back by openssl.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "MemDump.h"
#include "OpenSslCommand.h"
#include "Program.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestConsole.h"
#include "UnitTests.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Swaps a string stream in as the buffer of std::cout while MemDump writes, so the exact text can
// be compared. The old buffer goes back before the return, because `captured` dies there and
// std::cout must not keep pointing into it.
std::string Dump(const std::string& bytes) {
    std::ostringstream captured;
    std::streambuf* const saved = std::cout.rdbuf(captured.rdbuf());
    MemDump(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
    std::cout.rdbuf(saved);
    return captured.str();
}

TEST(MemDump, LinesOfSixteenBytes) {
    // No bytes give no dump line, just the newline before and the blank line after.
    EXPECT_EQ(Dump(""), "\n\n");
    EXPECT_EQ(Dump("POST / HTTP/1.0\r"),
              "\n0000  50 4F 53 54 20 2F 20 48 54 54 50 2F 31 2E 30 0D |POST / HTTP/1.0 |\n\n");
    std::string seventeen = "0123456789abcdef";
    seventeen += '\x7f';
    // The second line holds one byte, at offset 16, written 0010 in hex. The hex column of a full
    // line is 16 x 2 digits + 15 spaces = 47 characters. After "7F" that leaves 45, and the space
    // before the bar makes 46. The text column is padded to 16 too, and 0x7F shows as a space, as
    // the carriage return does above.
    EXPECT_EQ(Dump(seventeen),
              "\n0000  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 |0123456789abcdef|\n"
              "0010  7F" + std::string(46, ' ') + "|" + std::string(16, ' ') + "|\n\n");
}

/// Runs a test of the program in a temp folder with `input` as standard input; gives what
/// it wrote to standard output.
class PublicKeyTests : public testing::Test {
protected:
    // The starting directory is saved before the move, since TearDown needs it to get back. The
    // globals are shared by the whole process, so they are set to 0 here whatever an earlier test
    // left in them.
    void SetUp() override {
        ASSERT_NE(getcwd(_home, sizeof _home), nullptr);
        ASSERT_EQ(chdir(_dir.path().c_str()), 0);
        g_uAll = 0;
        g_uPrompt = 0;
    }
    // Leaves the folder while `_dir` still exists, as members are destroyed after TearDown.
    // Resetting g_uAll keeps the setting of one test from reaching the next.
    void TearDown() override {
        EXPECT_EQ(chdir(_home), 0);
        g_uAll = 0;
    }

    // Both streams get their own buffers back before `in` and `out` go out of scope. End-of-input
    // and failure flags belong to std::cin and not to its buffer, so a test that read its input to
    // the end must not leave them set for the next run.
    std::string Run(UnitTest test, const std::string& input) {
        std::istringstream in(input);
        std::ostringstream out;
        std::streambuf* const savedIn = std::cin.rdbuf(in.rdbuf());
        std::streambuf* const savedOut = std::cout.rdbuf(out.rdbuf());
        test();
        std::cout.rdbuf(savedOut);
        std::cin.rdbuf(savedIn);
        std::cin.clear();
        return out.str();
    }

    std::string File(const char* name) const { return _dir / name; }

    // stat follows symbolic links, so for a link this is the mode of its target. The mask drops
    // the file type and keeps the permission, set-id and sticky bits. If stat fails, the zeroed
    // struct gives 0 beside the recorded failure.
    unsigned int Mode(const char* name) const {
        struct stat status {};
        EXPECT_EQ(stat(File(name).c_str(), &status), 0) << name;
        return status.st_mode & 07777;
    }

    /// openssl run on files of the folder; its standard output, "" with a failure when it fails.
    static std::string OpenSsl(const std::vector<std::string>& arguments) {
        const zqtest::ProgramResult result = thorveltest::OpenSsl(arguments);
        EXPECT_EQ(result.status, 0) << arguments[0] << ": " << result.errors;
        return result.status == 0 ? result.output : "";
    }

    zqtest::TempDir _dir;
    char _home[4096] = {};
};

TEST_F(PublicKeyTests, Base64PassesAllFour) {
    const std::string output = Run(TestBase64, "");
    // The newlines around each expected text make it match a whole line, so nothing may follow "1
    // of 4" on it.
    for (const char* pass : {"1", "2", "3", "4"}) {
        EXPECT_THAT(output, HasSubstr(std::string("\nOK Base64Encode() and Base64Decode() ") + pass + " of 4\n"));
    }
    EXPECT_THAT(output, HasSubstr("Testing Base64 Encoding\n"));
    EXPECT_THAT(output, HasSubstr("\n\nEnd of Base64 tests\n\n"));
    EXPECT_THAT(output, Not(HasSubstr("FAIL")));
}

TEST_F(PublicKeyTests, RsaUnderAllUsesTheBuiltInPassPhrase) {
    // Standard input is empty in this run, so a prompt could not be answered; the output must not
    // mention a password at all.
    g_uAll = 1;
    const std::string output = Run(TestRSA, "");
    EXPECT_THAT(output, HasSubstr("\nOK RSA::Create() 1 of 1\n"));
    EXPECT_THAT(output, HasSubstr("\nTesting RSA::Sign() and RSA::Decrypt()\n\nOK RSA::Encrypt and RSA::Decrypt()\n"));
    EXPECT_THAT(output, HasSubstr("\nTesting RSA::Sign() and RSA::Verify()\n\nOK RSA::Sign and RSA::Verify()\n"));
    EXPECT_THAT(output, HasSubstr("Exporting encrypted key ... completed\nWriting encrypted key to file ... completed\n"));
    EXPECT_THAT(output, Not(HasSubstr("Password")));
    EXPECT_THAT(output, Not(HasSubstr("FAIL")));
    EXPECT_EQ(Mode("test.pem"), 0600u);
    // With -noout a successful openssl prints nothing, and the helper also gives "" on failure.
    // What proves that the pass phrase opens the key is the status check inside the helper.
    EXPECT_EQ(OpenSsl({"pkey", "-in", File("test.pem"), "-passin", "pass:quelbrin", "-noout"}), "");
}

TEST_F(PublicKeyTests, RsaAsksUntilThePassPhraseHasEightToThirtyTwoCharacters) {
    const std::string ask = "Password must be between 8 and 32 characters in length.\n"
                            "Enter password to encrypt private key file: \n";
    // The rows sit on both sides of each limit: 7 characters refused and 8 taken, 33 refused and
    // 32 taken. In the last row two empty lines are refused, then 8 characters with no newline at
    // the end of input are still taken, which makes three prompts.
    const struct {
        std::string input;
        int asked;
        std::string passPhrase;
    } cases[] = {
        {"seven77\nsecretpw1\n", 2, "secretpw1"},
        {"eight888\n", 1, "eight888"},
        {std::string(33, 'x') + "\n" + std::string(32, 'y') + "\n", 2, std::string(32, 'y')},
        {"\n\nlastline", 3, "lastline"},
    };
    for (const auto& row : cases) {
        const std::string output = Run(TestRSA, row.input);
        int asked = 0;
        // Counts the prompts by searching again from one place past the last match. `ask` holds
        // the rule and the prompt together, so a prompt without its rule is not counted.
        for (size_t at = output.find(ask); at != std::string::npos; at = output.find(ask, at + 1)) ++asked;
        EXPECT_EQ(asked, row.asked) << row.input;
        EXPECT_THAT(output, HasSubstr("Writing encrypted key to file ... completed\n")) << row.input;
        // The rows share one folder, so test.pem is written again each time. Opening it with this
        // row's pass phrase shows that the file is not left over from the row before. The output
        // is not needed, as the helper records a failure.
        OpenSsl({"pkey", "-in", File("test.pem"), "-passin", "pass:" + row.passPhrase, "-noout"});
        EXPECT_EQ(Mode("test.pem"), 0600u);
    }
}

TEST_F(PublicKeyTests, RsaSkipsTheExportWhenInputEndsAtThePrompt) {
    // Input ends before any answer, after a refused answer, and right behind a refused answer
    // without a newline. None may leave a test.pem, and since no row writes one, the check holds
    // for the whole loop.
    for (const std::string input : {"", "short\n", "short"}) {
        const std::string output = Run(TestRSA, input);
        EXPECT_THAT(output, HasSubstr("No password entered: encrypted key not exported\n\nEnd of RSA tests\n"));
        EXPECT_THAT(output, Not(HasSubstr("Exporting encrypted key")));
        EXPECT_NE(access(File("test.pem").c_str(), F_OK), 0);
    }
}

TEST_F(PublicKeyTests, X509WritesKeysAndASelfSignedCertificate) {
    // A key file left with loose permissions is tightened when it is written again.
    ASSERT_EQ(chmod(_dir.write("test.prv", "old").c_str(), 0644), 0);
    const std::string output = Run(TestX509, "");
    EXPECT_THAT(output, HasSubstr("\nOK   Encrypted private key created\n\nOK   X.509v3 certificate created\n"
                                  "\nEnd of X.509 tests\n\n"));
    // The mode given when a file is created has no effect on one that already exists, so 0600 here
    // means that the permissions of the old 0644 file were changed.
    EXPECT_EQ(Mode("test.prv"), 0600u);
    EXPECT_EQ(Mode("test.p8"), 0600u);
    // An RSA key pair is known by its modulus. The same value from the plain key, the encrypted
    // key and the certificate shows that all three belong to one pair.
    const std::string modulus = OpenSsl({"rsa", "-in", File("test.prv"), "-noout", "-modulus"});
    EXPECT_THAT(modulus, HasSubstr("Modulus="));
    EXPECT_EQ(OpenSsl({"rsa", "-in", File("test.p8"), "-passin", "pass:quelbrin", "-noout", "-modulus"}), modulus);
    EXPECT_EQ(OpenSsl({"x509", "-inform", "DER", "-in", File("test.cer"), "-noout", "-modulus"}), modulus);
    EXPECT_EQ(OpenSsl({"x509", "-inform", "DER", "-in", File("test.cer"), "-noout", "-dates"}),
              "notBefore=Jan  1 00:00:00 2018 GMT\nnotAfter=Jan  1 00:00:00 2022 GMT\n");
    const std::string names =
        OpenSsl({"x509", "-inform", "DER", "-in", File("test.cer"), "-noout", "-subject", "-issuer", "-nameopt", "oneline"});
    // Subject and issuer are the same name, as a self-signed certificate has it.
    EXPECT_EQ(names, "subject=emailAddress = brendiq@example.com, C = US, CN = brendiq.example.com\n"
                     "issuer=emailAddress = brendiq@example.com, C = US, CN = brendiq.example.com\n");
}

TEST_F(PublicKeyTests, X509RefusesAKeyFileThatIsASymbolicLink) {
    // The private key must not land in, nor change the permissions of, what a link names.
    const std::string target = _dir.write("elsewhere", "keep");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    // The link has to be there before the run, so that the program meets it when it comes to write
    // the key.
    ASSERT_EQ(symlink(target.c_str(), File("test.prv").c_str()), 0);
    const std::string output = Run(TestX509, "");
    EXPECT_THAT(output, HasSubstr("\nFAIL   Encrypted private key created\n"));
    EXPECT_EQ(zqtest::readFile(target), "keep");
    // The target is checked under its own name: both its content and its loose 0644 mode must be
    // as they were.
    EXPECT_EQ(Mode("elsewhere"), 0644u);
}

}  // namespace
