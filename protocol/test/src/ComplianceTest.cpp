// The tester's run, its three parameters and its report file. The exchanges and the test
// groups are in ComplianceExchanges.cpp, ComplianceParameterTests.cpp and
// ComplianceFileTests.cpp.
#include "ComplianceTest.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <sstream>

#include "TarvinoxStatus.h"
#include "TarvinoxVersion.h"
#include "UnitTests.h"

namespace Tarvinox {

namespace {

// The 22 characters have no terminating zero, so code that reads them needs kPutFileInVectorLength
// beside the pointer. A smaller constant would not compile; a larger one would leave zeros at the
// end.
const unsigned char kPutFileInVector[kPutFileInVectorLength] = {
    'T', 'a', 'r', 'v', 'i', 'n', 'o', 'x', 'C', 'o', 'm',
    'p', 'l', 'i', 'a', 'n', 'c', 'e', 'T', 'e', 's', 't'};

constexpr size_t kMaxSubjectLength = 32;
constexpr unsigned long kMaxPort = 65535;
constexpr unsigned int kConnectPolls = 200;
constexpr size_t kDateDigits = 8;
constexpr size_t kTimeDigits = 6;
// Must itself pass KeptInFileName. It is also the separator between the parts of the report's
// name.
constexpr char kReplacement = '-';

const char* const kNoSubject = "The test name appears not to have been entered.";
const char* const kSubjectTooLong = "The test name exceeds the maximum length of 32 characters.";
const char* const kNoAddress = "The IP address appears to be missing.";
const char* const kBadAddress = "The IP address does not appear valid.";
const char* const kNoPort = "The port appears to be missing.";
const char* const kPortNotNumeric = "The port must be numeric.";
const char* const kPortOutOfRange = "The port must be between 1 and 65535, inclusive.";
const char* const kNoReportSpec = "ERROR: Report specifier (path and name) is empty";
const char* const kReportNotOpened = "ERROR: Unable to open report file";

/// File names keep letters, digits, '.', '_' and '-' only (none of them is among
/// g_DisallowedFileNameChars), so that no subject can name a folder or carry a control byte
/// into a file name.
bool KeptInFileName(char c) {
    // The ranges are spelled out, so the locale has no say. The bytes of a multi-byte UTF-8
    // character all fail, and each is replaced on its own.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
}

}  // namespace

const char* const g_cComplianceTestReportPrefix = "TarvinoxComplianceReport";
const char* const g_cComplianceTestReportSuffix = "txt";
const char* const g_cDescriptorDevicePath = "/commonConfig";
const unsigned char* const PUTFILE_INVECTOR1 = kPutFileInVector;
const char* const g_cComplianceTestGetFile = "TarvinoxComplianceTestGetFile";

const std::vector<char> g_DisallowedFileNameChars = {
    ' ', '\t', '/', '\\', '<', '>', '=', '+', '*', '^', '~', ':', ';', '\'', '"', '`',
    ',', '!', '@', '#', '$', '%', '&', '?', '(', ')', '{', '}', '[', ']', '|'};

const std::vector<std::string> g_RequiredPaths = {
    "/commonconfig/name",        "/commonconfig/classname",
    "/commonconfig/guid",        "/commonconfig/devicestate",
    "/commonconfig/descriptorlocation", "/commonconfig/version"};

ComplianceTest::ComplianceTest() : _testsRun(0), _testsPassed(0) {}

ComplianceTest::~ComplianceTest() {
    Init();
}

// Clears the two counters only: name, address, port and report path stay. Run does not call it, so
// a second run on one tester starts from the old totals unless Reset comes first.
void ComplianceTest::Init() {
    _testsRun = 0;
    _testsPassed = 0;
}

void ComplianceTest::Reset() {
    Init();
}

// The three texts are taken together or not at all: one null leaves the earlier values, which in a
// new tester are empty and so refused. The header is written before connecting, so a failed
// connection leaves a report with a header and no trailer.
void ComplianceTest::Run(const char* subject, const char* address, const char* port) {
    if (subject != nullptr && address != nullptr && port != nullptr) {
        _subject = subject;
        _addressText = address;
        _portText = port;
    }
    if (!GetTestParameters()) return;
    // Has to follow GetTestParameters, which rewrites _subject into the form that may stand in a
    // file name.
    SetReportFileSpec();
    if (!WriteReportHeader()) return;
    if (!Connect()) return;
    DoGetSetTests();
    DoFileTests();
    DoEventTests();
    DoDescriptorTests();
    _channel.Close();
    WriteReportTrailer();
}

int ComplianceTest::GetTestParameters() {
    // Stops at the first parameter refused, so one run prints one message even if several are
    // wrong.
    return GetDeviceName() && GetIPv4Address() && GetTCPPort() ? 1 : 0;
}

int ComplianceTest::GetDeviceName() {
    if (_subject.empty()) {
        std::cout << kNoSubject << '\n';
        return 0;
    }
    if (_subject.size() > kMaxSubjectLength) {
        std::cout << kSubjectTooLong << '\n';
        return 0;
    }
    // One character replaces one character, so the length checked above still holds: "Lab Unit/7"
    // becomes "Lab-Unit-7". The report header shows this changed name too.
    std::replace_if(
        _subject.begin(), _subject.end(), [](char c) { return !KeptInFileName(c); },
        kReplacement);
    return 1;
}

int ComplianceTest::GetIPv4Address() {
    if (_addressText.empty()) {
        std::cout << kNoAddress << '\n';
        return 0;
    }
    if (!SetChannelAddress(_addressText)) {
        std::cout << kBadAddress << '\n';
        return 0;
    }
    return 1;
}

int ComplianceTest::GetTCPPort() {
    if (_portText.empty()) {
        std::cout << kNoPort << '\n';
        return 0;
    }
    if (!IsNumber(_portText)) {
        std::cout << kPortNotNumeric << '\n';
        return 0;
    }
    if (!SetChannelPort(_portText)) {
        std::cout << kPortOutOfRange << '\n';
        return 0;
    }
    return 1;
}

// Takes the full dotted form of four decimal parts only, where inet_addr also takes shorter and
// hexadecimal forms.
bool ComplianceTest::IsIPv4Address(const std::string& text) {
    struct in_addr address = {};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool ComplianceTest::IsNumber(const std::string& text) {
    // The test for empty text is needed because all_of is true for an empty range. Signs and
    // spaces fail, so "+80" is no number.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int ComplianceTest::SetChannelAddress(const std::string& text) {
    const uint32_t address = ntohl(inet_addr(text.c_str()));
    // inet_addr reports a failure as 0xFFFFFFFF, the same value as the broadcast address, so both
    // are refused here, as is the zero address. The channel gets the address in host byte order.
    if (address == 0 || address == 0xFFFFFFFFu || !IsIPv4Address(text)) return 0;
    _channel._remoteAddress = address;
    return 1;
}

int ComplianceTest::SetChannelPort(const std::string& text) {
    if (!IsNumber(text)) return 0;
    // Stops counting past the range, so that no number of digits can overflow.
    unsigned long port = 0;
    for (char digit : text) {
        port = std::min(port * 10 + static_cast<unsigned long>(digit - '0'), kMaxPort + 1);
    }
    // Leading zeros do no harm: "0080" gives 80. "70000" runs 7, 70, 700, 7000 and is then held at
    // 65536, which is refused.
    if (port == 0 || port > kMaxPort) return 0;
    _channel._remotePort = static_cast<uint16_t>(port);
    return 1;
}

void ComplianceTest::SetReportFileSpec() {
    char stamp[TarvinoxTime::kStampSize];
    _reportTime.Now(1);
    const std::string digits = _reportTime.Get(stamp);
    // The stamp must have at least 8 characters, or the second substr throws. Characters 0 to 7
    // and 8 to 13 become two parts of the name. No folder is given, so the report goes into the
    // working directory.
    _reportSpec = std::string(g_cComplianceTestReportPrefix) + "-" + _subject + "-" +
                  digits.substr(0, kDateDigits) + "-" + digits.substr(kDateDigits, kTimeDigits) +
                  "." + g_cComplianceTestReportSuffix;
    std::cout << '\n' << "Report file: " << _reportSpec << '\n' << '\n';
}

// Succeeds at once if the file is open already. O_APPEND makes each opening continue after the
// text written before, which the open, write and close of each part relies on.
int ComplianceTest::OpenReportFile() {
    if (_report.IsOpen()) return 1;
    if (_reportSpec.empty()) {
        std::cout << kNoReportSpec << '\n';
        return 0;
    }
    // A link placed where the report goes is never written through.
    if (!_report.Open(_reportSpec.c_str(), O_APPEND, 0666)) {
        std::cout << kReportNotOpened << '\n';
        return 0;
    }
    return 1;
}

void ComplianceTest::CloseReportFile() {
    _report.Close();
}

int ComplianceTest::WriteReportHeader() {
    const std::time_t now = std::time(nullptr);
    char date[64] = {};
    // The text from ctime_r ends in a line feed of its own; a failure leaves just that line feed,
    // so the header keeps its layout.
    if (ctime_r(&now, date) == nullptr) date[0] = '\n';
    if (!OpenReportFile()) return 0;
    std::ostringstream header;
    header << "Tarvinox Compliance Test Version " << TarvinoxVersionText() << '\n'
           << date << '\n'
           << '\n'
           << "Device:       " << _subject << '\n'
           << "IPv4 Address: " << _addressText << '\n'
           << "TCP Port:     " << _portText << '\n'
           << '\n';
    _report.Write(header.str());
    CloseReportFile();
    return 1;
}

int ComplianceTest::WriteReportLine(const char* text) {
    if (!OpenReportFile()) return 0;
    _report.Write(std::string(text) + '\n');
    // Closing after each line leaves the file complete up to that line if the run breaks off
    // later.
    CloseReportFile();
    return 1;
}

void ComplianceTest::WriteReportTrailer() {
    if (!OpenReportFile()) return;
    // The cast comes before the division, which would otherwise be one of integers: 7 of 8 gives
    // 87.5, not 0. A run without tests gives 0 instead of dividing by zero.
    const double percentage =
        _testsRun == 0 ? 0.0 : static_cast<double>(_testsPassed) / _testsRun * 100.0;
    std::ostringstream percentageText;
    percentageText << percentage;
    std::ostringstream trailer;
    trailer << '\n'
            << "Total tests run:     " << _testsRun << '\n'
            << "Total tests passed:  " << _testsPassed << '\n'
            << "Passing percentage:  " << percentageText.str() << "%" << '\n'
            << '\n'
            << "End of Report" << '\n';
    _report.Write(trailer.str());
    CloseReportFile();
}

int ComplianceTest::Connect() {
    if (_channel.Stream() != kTarvinoxSuccess) return 0;
    // Passed by address, so that what Connect leaves in it can be checked afterwards.
    unsigned int polls = kConnectPolls;
    if (_channel.Connect(&polls) != kTarvinoxSuccess) return 0;
    // A connection made only as the last poll ran out counts as too late.
    return polls > 0 ? 1 : 0;
}

int ComplianceTest::Disconnect() {
    return _channel.Close() == kTarvinoxSuccess ? 1 : 0;
}

// The console gets the line even when the report cannot be opened, as the result of
// WriteReportLine is ignored.
void ComplianceTest::Record(const std::string& line) {
    std::cout << line << '\n';
    WriteReportLine(line.c_str());
}

}  // namespace Tarvinox

// The tester lives for this call only, so no counters or parameters pass from one run to the next.
// Nothing is returned: the outcome is on the console and in the report.
void RunComplianceTest(const char* subject, const char* address, const char* port) {
    Tarvinox::ComplianceTest tester;
    tester.Run(subject, address, port);
}
