// The compliance tester's parts that need no device: its three parameters, the checks of a
// reply's JSON, the reading of getfile blocks and the report file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ComplianceTest.h"
#include "GetFileBlock.h"
#include "JsonModelCaseInsensitive.h"
#include "ReportFiles.h"
#include "TestFiles.h"
#include "TestDirectory.h"

namespace {

using Tarvinox::ComplianceTest;
using Tarvinox::GetFileBlockVerdict;
using testing::HasSubstr;

// One row of the parameter test: the three texts set on the tester, the return value and the exact
// console output expected, which is empty when the parameters are accepted.
struct ParameterCase {
    std::string subject;
    std::string address;
    std::string port;
    int result;
    std::string output;  ///< the whole of standard output
};

// Compares the whole output, not a part of it, so a refusal must print its one message and nothing
// else, and an accepted set must stay silent. Except for the row under test, the parameters are
// valid, so the message can only come from the wrong one.
TEST(ComplianceParameters, EachRefusalHasItsMessage) {
    const std::string ok = "127.0.0.1";
    // The rows sit on both sides of each limit: 32 characters pass and 33 fail, port 65535 passes
    // and 65536 fails. A port of twenty nines, too big for 64 bits, must still get the range
    // message and not the numeric one, while "-1" is refused as not numeric because of its sign.
    // Leading zeros are allowed, so "00080" passes. An address needs four parts and no trailing
    // space, and all-zero and all-ones addresses are refused.
    const std::vector<ParameterCase> cases = {
        {"dev", ok, "4197", 1, ""},
        {std::string(32, 'a'), ok, "4197", 1, ""},
        {std::string(33, 'a'), ok, "4197", 0,
         "The test name exceeds the maximum length of 32 characters.\n"},
        {"", ok, "4197", 0, "The test name appears not to have been entered.\n"},
        {"dev", "", "4197", 0, "The IP address appears to be missing.\n"},
        {"dev", "0.0.0.0", "4197", 0, "The IP address does not appear valid.\n"},
        {"dev", "255.255.255.255", "4197", 0, "The IP address does not appear valid.\n"},
        {"dev", "10.1.1", "4197", 0, "The IP address does not appear valid.\n"},
        {"dev", "localhost", "4197", 0, "The IP address does not appear valid.\n"},
        {"dev", "10.1.1.1 ", "4197", 0, "The IP address does not appear valid.\n"},
        {"dev", ok, "", 0, "The port appears to be missing.\n"},
        {"dev", ok, "80a", 0, "The port must be numeric.\n"},
        {"dev", ok, "-1", 0, "The port must be numeric.\n"},
        {"dev", ok, "0", 0, "The port must be between 1 and 65535, inclusive.\n"},
        {"dev", ok, "65536", 0, "The port must be between 1 and 65535, inclusive.\n"},
        {"dev", ok, "99999999999999999999", 0,
         "The port must be between 1 and 65535, inclusive.\n"},
        {"dev", ok, "65535", 1, ""},
        {"dev", ok, "00080", 1, ""},
    };
    for (const ParameterCase& c : cases) {
        ComplianceTest tester;
        tester._subject = c.subject;
        tester._addressText = c.address;
        tester._portText = c.port;
        // The capture spans only the call and ends before the expectations, so that a failure
        // message of the test framework cannot get into the compared text.
        testing::internal::CaptureStdout();
        const int result = tester.GetTestParameters();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result) << c.subject << " " << c.address << " " << c.port;
        EXPECT_EQ(output, c.output) << c.subject << " " << c.address << " " << c.port;
    }
}

// Acceptance has a side effect: the texts are converted and stored in the channel. The assertion
// on the result stops the test first, since the channel's fields mean nothing after a refusal.
TEST(ComplianceParameters, AcceptedAddressAndPortGoToTheChannel) {
    ComplianceTest tester;
    tester._subject = "dev";
    tester._addressText = "10.1.2.3";
    tester._portText = "65535";
    ASSERT_EQ(tester.GetTestParameters(), 1);
    EXPECT_EQ(tester._channel._remoteAddress, 0x0A010203u);
    EXPECT_EQ(tester._channel._remotePort, 65535);
}

TEST(ComplianceParameters, SubjectKeepsOnlyFileNameCharacters) {
    // Replacement goes byte by byte, one hyphen for each, so the length never changes: the space
    // and the '#' in "unit #1" give two hyphens, and so do the two UTF-8 bytes of the accented
    // letter. Control characters and 0x7F are replaced too, while dots stay, even in "..". The
    // literal before "b" is split because the hex escape would otherwise take the b as another
    // digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lab bench/unit #1", "lab-bench-unit--1"},
        {"Dev_1.2-x", "Dev_1.2-x"},
        {std::string(Tarvinox::g_DisallowedFileNameChars.begin(),
                     Tarvinox::g_DisallowedFileNameChars.end()),
         std::string(31, '-')},
        {std::string("a\x01\n\x7f" "b"), "a---b"},
        {"caf\xc3\xa9", "caf--"},
        {"..", ".."},
    };
    for (const auto& [subject, kept] : cases) {
        ComplianceTest tester;
        tester._subject = subject;
        EXPECT_EQ(tester.GetDeviceName(), 1);
        EXPECT_EQ(tester._subject, kept);
    }
}

TEST(ComplianceParameters, ConstantTables) {
    // The subject test above expects a row of 31 hyphens for this table, so a change of its size
    // must be made in both places.
    EXPECT_EQ(Tarvinox::g_DisallowedFileNameChars.size(), 31u);
    // Compared as a vector, so the order of the paths counts as well as their text. They are in
    // lower case, as the descriptor test looks them up.
    EXPECT_EQ(Tarvinox::g_RequiredPaths,
              (std::vector<std::string>{"/commonconfig/name", "/commonconfig/classname",
                                        "/commonconfig/guid", "/commonconfig/devicestate",
                                        "/commonconfig/descriptorlocation",
                                        "/commonconfig/version"}));
    // The string is built from pointer and length, so no terminator is needed. The expected text
    // has 22 characters, which also fixes the length constant at 22.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Tarvinox::PUTFILE_INVECTOR1),
                          Tarvinox::kPutFileInVectorLength),
              "TarvinoxComplianceTest");
}

// One reply with the arguments for its check. A null parameter asks for the path alone, and a null
// value accepts whatever usable value the reply holds.
struct ReplyCase {
    std::string reply;
    const char* path;
    const char* parameter;
    const char* value;
    int result;
    std::string found;  ///< _value afterwards ("before" when unchanged)
};

TEST(ComplianceReplies, PathAndValueChecks) {
    // Path and keys must match exactly, case included: "/commonconfig" and "Value" both fail. A
    // string must not be empty, and the integer 7 is taken as "7", but a fraction, a boolean or an
    // object is refused. With no parameter given, the value found is the path itself. Text that is
    // not JSON, or no text, is an ordinary failure with result 0.
    const std::vector<ReplyCase> cases = {
        {"{\"path\":\"/CommonConfig\",\"value\":{\"name\":\"Fake\"}}\n", "/CommonConfig", "name",
         nullptr, 1, "Fake"},
        {"{\"path\":\"/CommonConfig/name\",\"value\":{\"name\":\"Fake\"}}", "/CommonConfig",
         "name", nullptr, 0, "before"},
        {"{\"path\":\"/commonconfig\",\"value\":{\"name\":\"Fake\"}}", "/CommonConfig", "name",
         nullptr, 0, "before"},
        {"{\"path\":\"/CommonConfig\",\"Value\":{\"name\":\"Fake\"}}", "/CommonConfig", "name",
         nullptr, 0, "before"},
        {"{\"path\":\"/CommonConfig\",\"value\":{\"name\":\"\"}}", "/CommonConfig", "name",
         nullptr, 0, "before"},
        {"{\"path\":\"/CommonConfig\",\"value\":{\"name\":\"other\"}}", "/CommonConfig", "name",
         "name-test", 0, "before"},
        {"{\"path\":\"/CommonConfig\",\"value\":{\"name\":\"name-test\"}}", "/CommonConfig",
         "name", "name-test", 1, "name-test"},
        {"{\"path\":\"/CommonConfig\",\"value\":{\"name\":7}}", "/CommonConfig", "name", nullptr,
         1, "7"},
        {"{\"path\":\"/CommonConfig\",\"value\":{\"name\":0.5}}", "/CommonConfig", "name",
         nullptr, 0, "before"},
        {"{\"path\":\"/CommonConfig\",\"value\":{\"name\":true}}", "/CommonConfig", "name",
         nullptr, 0, "before"},
        {"{\"path\":\"/CommonConfig\",\"value\":\"Fake\"}", "/CommonConfig", "name", nullptr, 0,
         "before"},
        {"{\"path\":\"/CommonConfig\"}", "/CommonConfig", nullptr, nullptr, 1, "/CommonConfig"},
        {"[\"/CommonConfig\"]", "/CommonConfig", nullptr, nullptr, 0, "before"},
        {"not json", "/CommonConfig", "name", nullptr, 0, "before"},
        {"", "/CommonConfig", "name", nullptr, 0, "before"},
        {"{\"path\":\"/CommonConfig\",\"value\":{\"name\":{\".access\":\"wo\"}}}", "/CommonConfig",
         "name", nullptr, 0, "before"},
    };
    for (const ReplyCase& c : cases) {
        ComplianceTest tester;
        tester._reply = c.reply;
        // A marker that no reply contains, so the rows with result 0 show that a failed check
        // leaves the earlier value alone.
        tester._value = "before";
        EXPECT_EQ(tester.GetResponsePathValue(c.path, c.parameter, c.value), c.result) << c.reply;
        EXPECT_EQ(tester._value, c.found) << c.reply;
    }
}

// One getfile block with the number that is expected next. The bytes matter only for a kData
// verdict; in the other rows they are left empty and not compared.
struct BlockCase {
    std::string parameters;
    uint32_t number;
    GetFileBlockVerdict verdict;
    std::string bytes;
};

TEST(ComplianceBlocks, NumberDataAndDecoding) {
    // The number is checked before the data, so "{}", which lacks both, is a wrong number. It may
    // be a string or an integer. "VGVzdA==" decodes to the four bytes of "Test". Text that is not
    // base64 still gets kData, with no bytes, so the verdict alone does not tell that decoding
    // worked.
    const std::vector<BlockCase> cases = {
        {"{\"blockno\":\"1\",\"data\":\"VGVzdA==\"}\n", 1, GetFileBlockVerdict::kData, "Test"},
        {"{\"blockno\":2,\"data\":\"VGVzdA==\"}", 2, GetFileBlockVerdict::kData, "Test"},
        {"{\"blockno\":\"3\",\"data\":\"VGVzdA==\"}", 2, GetFileBlockVerdict::kWrongNumber, ""},
        {"{\"data\":\"VGVzdA==\"}", 1, GetFileBlockVerdict::kWrongNumber, ""},
        {"{}", 1, GetFileBlockVerdict::kWrongNumber, ""},
        {"{\"blockno\":\"1\"}", 1, GetFileBlockVerdict::kNoData, ""},
        {"{\"blockno\":\"1\",\"data\":\"\"}", 1, GetFileBlockVerdict::kNoData, ""},
        {"{\"blockno\":\"1\",\"data\":[1]}", 1, GetFileBlockVerdict::kNoData, ""},
        {"{\"blockno\":\"1\",\"data\":\"not base64!\"}", 1, GetFileBlockVerdict::kData, ""},
        {"{\"blockno\":\"1\",\"Data\":\"VGVzdA==\"}", 1, GetFileBlockVerdict::kNoData, ""},
        {"[1]", 1, GetFileBlockVerdict::kWrongNumber, ""},
    };
    for (const BlockCase& c : cases) {
        // Starts filled so that a reader which appended to the buffer, or left it alone when
        // decoding gives nothing, would fail the kData rows.
        std::string bytes = "left over";
        EXPECT_EQ(Tarvinox::ReadGetFileBlock(c.parameters, c.number, bytes), c.verdict)
            << c.parameters;
        if (c.verdict == GetFileBlockVerdict::kData) {
            EXPECT_EQ(bytes, c.bytes) << c.parameters;
        }
    }
}

TEST(ComplianceReport, NameHeaderAndTrailer) {
    // Report names in these tests are relative, so the files are written and read back against the
    // current directory.
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    ComplianceTest tester;
    tester._subject = "lab-bench-unit--1";
    tester._addressText = "127.0.0.1";
    tester._portText = "4197";
    testing::internal::CaptureStdout();
    tester.SetReportFileSpec();
    const std::string output = testing::internal::GetCapturedStdout();
    char stamp[TarvinoxTime::kStampSize];
    // The expected name is built from the tester's own report time, not from a second look at the
    // clock, which could already show the next second. The first eight digits and the following
    // six go into the name, joined by a hyphen.
    const std::string digits = tester._reportTime.Get(stamp);
    const std::string name = "TarvinoxComplianceReport-lab-bench-unit--1-" +
                             digits.substr(0, 8) + "-" + digits.substr(8, 6) + ".txt";
    EXPECT_EQ(tester._reportSpec, name);
    EXPECT_EQ(output, "\nReport file: " + name + "\n\n");

    ASSERT_EQ(tester.WriteReportHeader(), 1);
    tester.WriteReportLine("PASS one");
    // Set by hand, as no test is run: 17 of 18 is 94.4444 percent at the six significant digits a
    // stream prints by default.
    tester._testsRun = 18;
    tester._testsPassed = 17;
    tester.WriteReportTrailer();
    const std::string text = zqtest::readFile(name);
    std::istringstream lines(text);
    std::string version;
    std::string date;
    std::getline(lines, version);
    std::getline(lines, date);
    EXPECT_EQ(version, "Tarvinox Compliance Test Version 1.3.0 (Build 99)");
    // The date differs on each run, so only its length is checked, and the fixed text after it is
    // compared in full.
    EXPECT_EQ(date.size(), 24u) << date;
    // The 2 stands for the line ends after version and date, which getline takes from the stream
    // but does not store.
    const std::string rest = text.substr(version.size() + date.size() + 2);
    EXPECT_EQ(rest,
              "\n\nDevice:       lab-bench-unit--1\nIPv4 Address: 127.0.0.1\n"
              "TCP Port:     4197\n\nPASS one\n\nTotal tests run:     18\n"
              "Total tests passed:  17\nPassing percentage:  94.4444%\n\nEnd of Report\n");
    EXPECT_FALSE(tester._report.IsOpen());
}

// With no tests run the percentage has to be 0 and not the result of a division by zero. The
// trailer is written without a header before it, which shows that it opens the report itself and
// appends to what is there.
TEST(ComplianceReport, PercentageOfNoTestIsZeroAndAnEarlierReportIsKept) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    {
        // The inner block closes the stream, so the line is in the file before the tester opens
        // it.
        std::ofstream earlier("report.txt");
        earlier << "earlier\n";
    }
    ComplianceTest tester;
    tester._reportSpec = "report.txt";
    tester.WriteReportTrailer();
    EXPECT_EQ(zqtest::readFile("report.txt"),
              "earlier\n\nTotal tests run:     0\nTotal tests passed:  0\n"
              "Passing percentage:  0%\n\nEnd of Report\n");
}

TEST(ComplianceReport, UnnamedOrUnopenableReportWritesNothing) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    ComplianceTest tester;
    // One capture covers both calls, so the two messages are checked in order: first the empty
    // name, then a folder that does not exist and is not created.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tester.WriteReportHeader(), 0);
    tester._reportSpec = "missing-folder/report.txt";
    EXPECT_EQ(tester.WriteReportLine("PASS"), 0);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output,
              "ERROR: Report specifier (path and name) is empty\n"
              "ERROR: Unable to open report file\n");
}

// The link points to an existing file, so an ordinary open for appending would succeed and write
// there. The tester has to fail with its usual message and leave the target's text as it was.
TEST(ComplianceReport, ALinkWhereTheReportGoesIsNotFollowed) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    {
        std::ofstream elsewhere("elsewhere.txt");
        elsewhere << "kept\n";
    }
    std::filesystem::create_symlink("elsewhere.txt", "report.txt");
    ComplianceTest tester;
    tester._reportSpec = "report.txt";
    testing::internal::CaptureStdout();
    EXPECT_EQ(tester.WriteReportLine("PASS"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Unable to open report file\n");
    EXPECT_EQ(zqtest::readFile("elsewhere.txt"), "kept\n");
}

// A null pointer and a zero length both count as missing. The call then returns 0 before the run
// counter moves, so such a call does not lower the passing percentage.
TEST(ComplianceTests, MissingArgumentsCountNothing) {
    ComplianceTest tester;
    unsigned int length = 0;
    EXPECT_EQ(tester.DoPutFileTest(nullptr, Tarvinox::PUTFILE_INVECTOR1, &length), 0);
    EXPECT_EQ(tester.DoPutFileTest("x", Tarvinox::PUTFILE_INVECTOR1, &length), 0);
    EXPECT_EQ(tester.DoPutFileTest("x", nullptr, &length), 0);
    EXPECT_EQ(tester.DoGetFileTest(nullptr), 0);
    EXPECT_EQ(tester.DoSubscribeTest("/channel 1", nullptr, "0.125"), 0);
    EXPECT_EQ(tester._testsRun, 0u);
}

}  // namespace

namespace {

TEST(ComplianceDescriptor, SystemTestDescriptorHoldsWhatTheRunNeeds) {
    const std::string text = zqtest::readFile(BRENDIQ_COMPLIANCE_DESCRIPTOR);
    // Stops here when the descriptor could not be read or is empty, since each check below would
    // then fail without telling why.
    ASSERT_FALSE(text.empty());
    const Tarvinox::JsonModelCaseInsensitive model(text);
    const std::vector<std::string> paths = model.GetChildren("/");
    // Each path must be listed and must also have a value; a path that is present but empty is not
    // enough.
    for (const std::string& required : Tarvinox::g_RequiredPaths) {
        EXPECT_THAT(paths, testing::Contains(required));
        EXPECT_FALSE(model.get(required).empty()) << required;
    }
    EXPECT_THAT(paths, testing::Contains("/channel 1/gain"));
    EXPECT_EQ(model.get("/commonconfig/descriptorlocation"),
              "device/commonconfig/descriptor.json");
    // Written by the run: neither read-only, constant nor kept from subscribers.
    for (const char* writable : {"/commonconfig/name", "/channel 1/gain"}) {
        // A null ".access" means the descriptor sets no access limit on that path.
        EXPECT_TRUE(model.valueForPath(std::string(writable) + "/.access").isNull()) << writable;
    }
}

}  // namespace
