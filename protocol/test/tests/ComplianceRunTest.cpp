// Whole compliance runs against the scripted fake device over loopback: each device
// behaviour and the report it earns. Needs the sandbox: it uses the network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ComplianceTest.h"
#include "FakeDevice.h"
#include "ReportFiles.h"
#include "TestFiles.h"
#include "TestDirectory.h"

namespace {

using brendiqtest::BlockMessage;
using brendiqtest::Exchange;
using brendiqtest::FakeDevice;
using brendiqtest::Remove;
using brendiqtest::Replace;
using brendiqtest::ReportFiles;
using brendiqtest::WellBehavedScript;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Title, a second line, two blanks, device, address, port and a blank.
constexpr size_t kHeaderLines = 8;

// What one run leaves behind. Unless exactly one report is found, `report`, `results` and
// `received` stay empty while the output and the two counters are still filled in, so a test must
// check sizes before it indexes.
struct RunResult {
    std::vector<std::string> report;    ///< every line of the report
    std::vector<std::string> results;   ///< the lines between header and trailer
    std::string output;                 ///< what the run wrote to standard output
    std::vector<std::string> received;  ///< the lines the device received
    // The tester's own counters, read from the object; the totals printed in the report are
    // compared separately.
    uint32_t run = 0;
    uint32_t passed = 0;
};

/// Runs the tester against a fake device playing `script`, in the current directory; a
/// getfile takes at most `getFileLimit` bytes.
RunResult RunAgainst(std::vector<Exchange> script, uint64_t getFileLimit = Tarvinox::kGetFileLimit) {
    RunResult result;
    FakeDevice device(std::move(script));
    // EXPECT rather than ASSERT, here and below: ASSERT returns without a value, which a function
    // with a result does not allow.
    EXPECT_NE(device.Port(), 0);
    Tarvinox::ComplianceTest tester;
    tester._getFileLimit = getFileLimit;
    // The capture encloses the run alone, so that messages of failed checks still reach the
    // console.
    testing::internal::CaptureStdout();
    tester.Run("fake", "127.0.0.1", std::to_string(device.Port()).c_str());
    result.output = testing::internal::GetCapturedStdout();
    result.run = tester._testsRun;
    result.passed = tester._testsPassed;
    const std::vector<std::string> reports = ReportFiles();
    EXPECT_EQ(reports.size(), 1u);
    // Without this, reports[0] would be read from an empty list.
    if (reports.size() != 1) return result;
    result.report = zqtest::readLines(reports[0]);
    if (result.report.size() >= kHeaderLines + 6) {
        result.results.assign(result.report.begin() + kHeaderLines, result.report.end() - 6);
    }
    result.received = device.Received();
    return result;
}

// The results of a device that does everything right, 18 lines in the order in which the tests
// run. The cases patch this list by position, so adding or moving a line here means changing the
// constants below as well.
std::vector<std::string> AllPassLines() {
    const std::string location = "Device/CommonConfig/Descriptor.json";
    return {
        "PASS get command succeeded for path: /CommonConfig param: name value: Fake",
        "PASS get command succeeded for path: /CommonConfig param: classname value: FakeClass",
        "PASS get command succeeded for path: /CommonConfig param: devicestate value: Running",
        "PASS get command succeeded for path: /CommonConfig param: guid value: "
        "{01234567-89ab-cdef-0123-456789abcdef}",
        "PASS get command succeeded for path: /CommonConfig param: descriptorlocation value: " +
            location,
        "PASS get command succeeded for path: /CommonConfig param: version value: 1.0",
        "PASS set command succeeded for path: /CommonConfig param: name value: name-test",
        "PASS putfile command succeeded for path: TarvinoxComplianceTest length: 32",
        "PASS getfile command succeeded for path: TarvinoxComplianceTest",
        "PASS publish/subscribe tests completed for path: /channel 1 param: gain value: 0.125",
        "PASS get command succeeded for path: /commonConfig param: descriptorlocation value: " +
            location,
        "PASS getfile command succeeded for path: " + location,
        "PASS /commonconfig/name found",
        "PASS /commonconfig/classname found",
        "PASS /commonconfig/guid found",
        "PASS /commonconfig/devicestate found",
        "PASS /commonconfig/descriptorlocation found",
        "PASS /commonconfig/version found",
    };
}

// Positions of AllPassLines.
constexpr size_t kNameGet = 0;
constexpr size_t kClassNameGet = 1;
// The file pair, one line for each direction; a failed getfile blanks its line and adds another
// after it, which shifts the positions behind it.
constexpr size_t kPutFile = 7;
constexpr size_t kGetFile = 8;
constexpr size_t kSubscribe = 9;
// The six descriptor lookups fill positions 12 to 17. A descriptor that is valid JSON but not an
// object gets no lookups at all, so that case cuts the list to 12 lines and expects 12 tests.
constexpr size_t kFirstLookup = 12;

// The data is Base64, four characters for every three bytes begun: the 22 bytes announced when the
// putfile begins make 8 groups, or 32 characters. This is the "length: 32" of the putfile result
// line.
const char* const kPutBlock = "block {\"blockno\":\"1\",\"data\":\"VGFydmlub3hDb21wbGlhbmNlVGVzdA==\"}";
const char* const kPutEnd = "putfile {\"path\":\"TarvinoxComplianceTest\",\"state\":\"end\"}";
const char* const kGetBegin =
    "getfile {\"path\":\"TarvinoxComplianceTest\",\"state\":\"begin\",\"blocksize\":1024}";
const char* const kGetEnd = "getfile {\"path\":\"TarvinoxComplianceTest\",\"state\":\"end\"}";
const char* const kDescriptorBegin =
    "getfile {\"path\":\"Device/CommonConfig/Descriptor.json\",\"state\":\"begin\","
    "\"blocksize\":1024}";
// A leading @ marks a reply. The tester acknowledges block 1 with this line, and the device's next
// block hangs on it.
const char* const kFirstBlockAnswer = "@block {\"blockno\":\"1\"}";
const char* const kChannelSet = "set {\"path\":\"/channel 1/gain\",\"value\":\"0.125\"}";
// The same body serves the publication and the reply to the set, so a case differs just in which
// of the two it sends, in what order and how often.
const char* const kChannelReply = "{\"path\":\"/channel 1\",\"value\":{\"gain\":\"0.125\"}}";
// The tail of the subscribe result. TwoPublications puts a verdict in front of it;
// SetReplyWithoutPublication expects it alone.
const char* const kSubscribeLine =
    " for path: /channel 1 param: gain value: 0.125";

/// One device behaviour: how the script changes, and how the report's result lines,
/// counts and the device's received lines differ from a run where everything is right.
struct Case {
    // Becomes part of the test's name, so it must be unique and hold nothing but letters and
    // digits.
    const char* name;
    // Changes the well-behaved script in place; `results` does the same to the list from
    // AllPassLines. The two must describe the same deviation.
    std::function<void(std::vector<Exchange>&)> script;
    std::function<void(std::vector<std::string>&)> results;
    uint32_t run;
    uint32_t passed;
    // Compared with whole received lines, not with parts of them.
    std::vector<std::string> receivedPresent;
    std::vector<std::string> receivedAbsent;
    // Left empty when the case has nothing special to find on standard output.
    std::string outputPresent;
};

/// Has the device serve `text` as its descriptor, in one block.
void ServeDescriptor(const std::string& text, std::vector<Exchange>& script) {
    // The begin request is answered and followed directly by block 1, which carries the whole
    // text.
    Replace(script, kDescriptorBegin, {std::string("@") + kDescriptorBegin, BlockMessage(1, text)});
    // Both getfile transfers acknowledge a block 1 with the same line. The final argument sets
    // this exchange, the descriptor's, apart from the test file's, which other cases change
    // without it.
    Replace(script, kFirstBlockAnswer, {"block {}"}, 1);
}

std::vector<Case> Cases() {
    // The lambdas below capture this by value because they are called after this function has
    // returned.
    const std::string testFile = "TarvinoxComplianceTest";
    return {
        {"AllRight", [](std::vector<Exchange>&) {}, [](std::vector<std::string>&) {}, 18, 18,
         {"@publish", "@block {}", kPutEnd, kGetEnd},
         {},
         ""},
        {"ReplySpreadOverThreeLines",
         [](std::vector<Exchange>& s) {
             // The two line breaks inside the JSON spread one reply over three lines; the tester
             // has to join them before it can parse the value.
             Replace(s, "get {\"path\":\"/CommonConfig/version\"}",
                     {"@get {\"path\":\"/CommonConfig\",\n\"value\":{\"version\":\"1.0\"}\n}"});
         },
         [](std::vector<std::string>&) {}, 18, 18, {}, {}, ""},
        {"GetReplyInCapitals",
         [](std::vector<Exchange>& s) {
             // Command names are matched by case: "@GET" does not answer "get", so the result line
             // ends without a value and one of the 18 tests fails.
             Replace(s, "get {\"path\":\"/CommonConfig/name\"}",
                     {"@GET {\"path\":\"/CommonConfig\",\"value\":{\"name\":\"Fake\"}}"});
         },
         [](std::vector<std::string>& r) {
             r[kNameGet] = "FAIL get command failed for path: /CommonConfig param: name value: ";
         },
         18, 17, {}, {}, ""},
        {"LaterGetReplyInCapitals",
         [](std::vector<Exchange>& s) {
             Replace(s, "get {\"path\":\"/CommonConfig/classname\"}",
                     {"@GET {\"path\":\"/CommonConfig\",\"value\":{\"classname\":\"FakeClass\"}}"});
         },
         [](std::vector<std::string>& r) {
             // The value of the get before it is not carried over.
             r[kClassNameGet] = "FAIL get command failed for path: /CommonConfig param: classname value: ";
         },
         18, 17, {}, {}, ""},
        {"PublicationBeforeSetReply",
         [](std::vector<Exchange>& s) {
             // The publication may overtake the reply to the set that caused it. The tester must
             // accept both in this order and still acknowledge the publication with "@publish".
             Replace(s, kChannelSet,
                     {std::string("publish ") + kChannelReply, std::string("@set ") + kChannelReply});
         },
         [](std::vector<std::string>&) {}, 18, 18, {"@publish"}, {}, ""},
        {"TwoPublications",
         [](std::vector<Exchange>& s) {
             // The second publication arrives where the reply to the set is due, and is reported
             // as a duplicate.
             Replace(s, kChannelSet,
                     {std::string("publish ") + kChannelReply,
                      std::string("publish ") + kChannelReply});
         },
         [](std::vector<std::string>& r) {
             r[kSubscribe] = std::string("FAIL duplicate publish message") + kSubscribeLine;
         },
         18, 17, {"@publish"}, {}, ""},
        {"SetReplyWithoutPublication",
         [](std::vector<Exchange>& s) {
             // No publication comes, so there is nothing to acknowledge and "@publish" must not be
             // sent.
             Replace(s, kChannelSet, {std::string("@set ") + kChannelReply});
         },
         [](std::vector<std::string>& r) { r[kSubscribe] = kSubscribeLine; }, 18, 17, {},
         {"@publish"}, ""},
        {"BlocksOneThenThree",
         [](std::vector<Exchange>& s) {
             // Block 3 follows block 1. The message names the number that was expected, 2, and not
             // the one that came. Block 3 is not acknowledged, yet the transfer is still closed
             // with "@block {}" and the getfile end.
             Replace(s, kFirstBlockAnswer, {BlockMessage(3, "Test")});
         },
         [testFile](std::vector<std::string>& r) {
             r[kGetFile] = "";
             // The transfer's own line is blank and the reason follows on a line of its own, so
             // this report has 19 result lines for 18 tests. The other getfile failures below do
             // the same.
             r.insert(r.begin() + kGetFile + 1,
                      "FAIL Invalid block number (2) received for path: " + testFile);
         },
         18, 17, {"@block {}", kGetEnd}, {"@block {\"blockno\":\"3\"}"}, ""},
        {"EmptyBlockData",
         [](std::vector<Exchange>& s) {
             // A numbered block with empty data is an error, unlike "block {}", which ends a file.
             Replace(s, kGetBegin,
                     {std::string("@") + kGetBegin, "block {\"blockno\":\"1\",\"data\":\"\"}"});
             // There is no valid first block to acknowledge, so the exchange waiting for that
             // acknowledgment is taken out.
             Remove(s, kFirstBlockAnswer);
         },
         [testFile](std::vector<std::string>& r) {
             r[kGetFile] = "";
             r.insert(r.begin() + kGetFile + 1,
                      "FAIL Invalid (zero) length of data in block message for path: " + testFile);
         },
         18, 17, {"@block {}", kGetEnd}, {}, ""},
        {"NoEndBlock",
         [](std::vector<Exchange>& s) { Replace(s, kFirstBlockAnswer, {}); },
         [testFile](std::vector<std::string>& r) {
             r[kGetFile] = "";
             r.insert(r.begin() + kGetFile + 1,
                      "FAIL getfile end block not received for path: " + testFile);
         },
         18, 17, {"@block {}", kGetEnd}, {}, ""},
        {"EmptyFile",
         [](std::vector<Exchange>& s) {
             // The end block comes straight after the begin reply: a file of no bytes is a valid
             // transfer and passes.
             Replace(s, kGetBegin, {std::string("@") + kGetBegin, "block {}"});
             Remove(s, kFirstBlockAnswer);
         },
         [](std::vector<std::string>&) {}, 18, 18, {"@block {}", kGetEnd}, {}, ""},
        {"PutFileBlockReplyCarriesError",
         [](std::vector<Exchange>& s) {
             // The block number is right, but an "error" member makes the reply a failure. The
             // tester then gives up the putfile without sending its end.
             Replace(s, kPutBlock, {"@block {\"blockno\":\"1\",\"error\":\"Checksum error.\"}"});
         },
         [testFile](std::vector<std::string>& r) {
             r[kPutFile] = "FAIL block command failed for path: " + testFile + " length: 32";
         },
         18, 17, {}, {kPutEnd}, ""},
        {"DescriptorIsAnArray",
         [](std::vector<Exchange>& s) { ServeDescriptor("[1,2,3]\n", s); },
         [](std::vector<std::string>& r) { r.resize(kFirstLookup); }, 12, 12, {}, {},
         "\nERROR Descriptor file failed to parse"},
        {"DescriptorInOtherCase",
         [](std::vector<Exchange>& s) {
             // Both the member names and the values of ".type" vary in case, as in "GUID" and
             // "PARAM", and all six lookups still succeed. Descriptor names are thus treated more
             // loosely than the command names above.
             ServeDescriptor(
                 "{\"CommonConfig\":{\".type\":\"OBJ\",\"Name\":{\".type\":\"Param\"},"
                 "\"ClassName\":{\".type\":\"PARAM\"},\"GUID\":{\".type\":\"param\"},"
                 "\"DeviceState\":{\".type\":\"Param\"},"
                 "\"DescriptorLocation\":{\".type\":\"Param\"},"
                 "\"Version\":{\".type\":\"Param\"}}}",
                 s);
         },
         [](std::vector<std::string>&) {}, 18, 18, {}, {}, ""},
        {"DescriptorWithoutTypes",
         [](std::vector<Exchange>& s) {
             // Two names are present without a ".type" and the other four are missing altogether;
             // either way the lookup counts as not found, which leaves 12 of 18 passed.
             ServeDescriptor("{\"commonconfig\":{\"name\":{},\"guid\":{}}}", s);
         },
         [](std::vector<std::string>& r) {
             for (size_t i = kFirstLookup; i < r.size(); ++i) {
                 // Drops the 4 characters of "PASS" and the 6 of " found" and keeps what lies
                 // between: the 29 characters of "PASS /commonconfig/name found" leave 19, "
                 // /commonconfig/name", which becomes "FAIL /commonconfig/name not found".
                 r[i] = "FAIL" + r[i].substr(4, r[i].size() - 4 - 6) + " not found";
             }
         },
         18, 12, {}, {}, ""},
    };
}

class ComplianceRun : public testing::TestWithParam<Case> {};

// Applies one case to a fresh script and to a fresh list of expected lines, runs the tester, and
// compares the two sides. The report, the printed totals, the tester's counters, the lines the
// device heard and the standard output must all agree with the case.
TEST_P(ComplianceRun, ReportsEachTestOnItsLine) {
    const Case& c = GetParam();
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    std::vector<Exchange> script = WellBehavedScript();
    c.script(script);
    const RunResult run = RunAgainst(script);

    std::vector<std::string> expected = AllPassLines();
    c.results(expected);
    // Compares the whole list, so an extra, missing or misplaced line fails as well as a wrong
    // one.
    EXPECT_EQ(run.results, expected);
    EXPECT_EQ(run.run, c.run);
    EXPECT_EQ(run.passed, c.passed);
    // RunAgainst may return an empty report, and stepping back six lines from its end would then
    // leave the vector.
    ASSERT_GE(run.report.size(), kHeaderLines + 6);
    const std::vector<std::string> trailer(run.report.end() - 6, run.report.end());
    EXPECT_EQ(trailer[1], "Total tests run:     " + std::to_string(c.run));
    EXPECT_EQ(trailer[2], "Total tests passed:  " + std::to_string(c.passed));
    for (const std::string& line : c.receivedPresent) EXPECT_THAT(run.received, Contains(line));
    for (const std::string& line : c.receivedAbsent) {
        EXPECT_THAT(run.received, Not(Contains(line)));
    }
    if (!c.outputPresent.empty()) {
        EXPECT_THAT(run.output, HasSubstr(c.outputPresent));
    }
    // Every result line is shown on standard output as well.
    for (const std::string& line : expected) EXPECT_THAT(run.output, HasSubstr(line));
}

// One test for each entry of Cases, named after the entry instead of its index, so that a single
// device behaviour can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(DeviceBehaviours, ComplianceRun, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Checks what the table of cases leaves out: the header, the full trailer with its percentage, the
// local file and the order of the requests. The report has 8 + 18 + 6 = 32 lines.
TEST(ComplianceRunDetail, WholeReportAndFilesOfARightRun) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    const RunResult run = RunAgainst(WellBehavedScript());
    ASSERT_EQ(run.report.size(), kHeaderLines + 18 + 6);
    EXPECT_EQ(run.report[0], "Tarvinox Compliance Test Version 1.3.0 (Build 99)");
    // Only the length of this line is fixed here, not its text.
    EXPECT_EQ(run.report[1].size(), 24u) << run.report[1];
    EXPECT_EQ(run.report[2], "");
    EXPECT_EQ(run.report[3], "");
    EXPECT_EQ(run.report[4], "Device:       fake");
    EXPECT_EQ(run.report[5], "IPv4 Address: 127.0.0.1");
    // A search that may match at position 0 alone, thus a test for the prefix; the port differs
    // from run to run.
    EXPECT_EQ(run.report[6].rfind("TCP Port:     ", 0), 0u);
    EXPECT_EQ(run.report[7], "");
    const std::vector<std::string> trailer(run.report.end() - 6, run.report.end());
    EXPECT_EQ(trailer, (std::vector<std::string>{"", "Total tests run:     18",
                                                 "Total tests passed:  18",
                                                 "Passing percentage:  100%", "",
                                                 "End of Report"}));
    // The last getfile leaves the descriptor in the local file.
    EXPECT_EQ(zqtest::readFile("TarvinoxComplianceTestGetFile"), brendiqtest::WellBehavedDescriptor());
    // The device heard the run's requests in order, and the answers to its messages.
    const std::vector<std::string> start(run.received.begin(),
                                         run.received.begin() + std::min<size_t>(12, run.received.size()));
    // The twelve lines are six gets, the set, three for the putfile and the first two of the
    // getfile. If the device heard fewer, the min above keeps the range inside the list and this
    // comparison fails instead. The length of 22 counts the file's bytes before Base64.
    EXPECT_EQ(start, (std::vector<std::string>{
                         "get {\"path\":\"/CommonConfig/name\"}",
                         "get {\"path\":\"/CommonConfig/classname\"}",
                         "get {\"path\":\"/CommonConfig/devicestate\"}",
                         "get {\"path\":\"/CommonConfig/guid\"}",
                         "get {\"path\":\"/CommonConfig/descriptorlocation\"}",
                         "get {\"path\":\"/CommonConfig/version\"}",
                         "set {\"path\":\"/CommonConfig/name\",\"value\":\"name-test\"}",
                         "putfile {\"path\":\"TarvinoxComplianceTest\",\"state\":\"begin\","
                         "\"blocksize\":1024,\"length\":22}",
                         kPutBlock, kPutEnd, kGetBegin, kFirstBlockAnswer}));
    EXPECT_THAT(run.output, HasSubstr("\nReport file: TarvinoxComplianceReport-fake-"));
}

TEST(ComplianceRunDetail, GetFileJoinsItsBlocksInTheLocalFile) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    std::vector<Exchange> script = WellBehavedScript();
    // The descriptor group fails at its get: the file group's transfer stays in the file,
    // three blocks in order.
    Replace(script, kGetBegin, {std::string("@") + kGetBegin, BlockMessage(1, "Tarvinox")});
    // Each acknowledgment releases the next part: 8, 10 and 4 bytes join to the 22 of the whole
    // text.
    Replace(script, kFirstBlockAnswer, {BlockMessage(2, "Compliance")});
    Replace(script, "@block {\"blockno\":\"2\"}", {BlockMessage(3, "Test")});
    // Added instead of replaced: acknowledging block 3 brings the end block.
    script.push_back({"@block {\"blockno\":\"3\"}", {"block {}"}});
    Replace(script, "get {\"path\":\"/commonConfig/descriptorlocation\"}",
            {"@get {\"path\":\"/CommonConfig\",\"value\":{\"descriptorlocation\":\"x\"}}"});
    const RunResult run = RunAgainst(script);
    EXPECT_EQ(zqtest::readFile("TarvinoxComplianceTestGetFile"), "TarvinoxComplianceTest");
    // The ten tests before the descriptor group pass and its get fails, which makes 11. The
    // descriptor's getfile and the six lookups, 7 of the usual 18, are never run.
    EXPECT_EQ(run.run, 11u);
    EXPECT_EQ(run.passed, 10u);
    EXPECT_THAT(run.received, Contains("@block {\"blockno\":\"3\"}"));
}

TEST(ComplianceRunDetail, AGetFileEndsPastItsBound) {
    // The default bound is 64 MiB, and a new tester starts with it; the run below lowers it to 25
    // bytes.
    EXPECT_EQ(Tarvinox::kGetFileLimit, 64u * 1024 * 1024);
    EXPECT_EQ(Tarvinox::ComplianceTest()._getFileLimit, Tarvinox::kGetFileLimit);
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    // A device that goes on sending blocks of ten bytes, far past a bound of 25.
    std::vector<Exchange> script = WellBehavedScript();
    Replace(script, kGetBegin, {std::string("@") + kGetBegin, BlockMessage(1, "0123456789")});
    Replace(script, kFirstBlockAnswer, {BlockMessage(2, "0123456789")});
    Replace(script, "@block {\"blockno\":\"2\"}", {BlockMessage(3, "0123456789")});
    // Keeps blocks 4 to 10 ready, so that the transfer ends because the tester stops and not
    // because the device has run out.
    for (unsigned int number = 3; number < 10; ++number) {
        script.push_back({"@block {\"blockno\":\"" + std::to_string(number) + "\"}",
                          {BlockMessage(number + 1, "0123456789")}});
    }
    Replace(script, "get {\"path\":\"/commonConfig/descriptorlocation\"}",
            {"@get {\"path\":\"/CommonConfig\",\"value\":{\"descriptorlocation\":\"x\"}}"});
    const RunResult run = RunAgainst(script, 25);
    EXPECT_THAT(run.results, Contains("FAIL getfile larger than 25 bytes for path: TarvinoxComplianceTest"));
    // Two blocks make 20 bytes, within the bound of 25; the third would make 30. It is neither
    // acknowledged nor written, so the file keeps the first 20 bytes, and the tester still closes
    // the transfer properly.
    EXPECT_THAT(run.received, Not(Contains("@block {\"blockno\":\"3\"}")));
    EXPECT_THAT(run.received, Contains("@block {}"));
    EXPECT_THAT(run.received, Contains(kGetEnd));
    EXPECT_EQ(zqtest::readFile("TarvinoxComplianceTestGetFile"), "01234567890123456789");
}

TEST(ComplianceRunDetail, ALinkWhereTheGetFileGoesIsNotFollowed) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    {
        // The inner block closes the stream, so the text is on disk before the run starts.
        std::ofstream elsewhere("elsewhere");
        elsewhere << "kept";
    }
    std::filesystem::create_symlink("elsewhere", "TarvinoxComplianceTestGetFile");
    const RunResult run = RunAgainst(WellBehavedScript());
    // Had the tester opened the file through the link, this text would have been overwritten. It
    // reports a failed file creation instead.
    EXPECT_EQ(zqtest::readFile("elsewhere"), "kept");
    EXPECT_THAT(run.results, Contains("FAIL file creation failed for path: TarvinoxComplianceTest"));
}

}  // namespace
