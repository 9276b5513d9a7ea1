#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NoFollowFile.h"
#include "TarvinoxChannel.h"
#include "TarvinoxTime.h"

namespace Tarvinox {

/// "TarvinoxComplianceReport": the first part of every report file name.
extern const char* const g_cComplianceTestReportPrefix;
/// "txt": the extension of the report file.
extern const char* const g_cComplianceTestReportSuffix;
/// "/commonConfig": the object whose "descriptorlocation" names the device's descriptor.
extern const char* const g_cDescriptorDevicePath;
/// The 22 bytes "TarvinoxComplianceTest" (no terminator) that the putfile test sends.
extern const unsigned char* const PUTFILE_INVECTOR1;
/// Length of PUTFILE_INVECTOR1.
constexpr unsigned int kPutFileInVectorLength = 22;
/// "TarvinoxComplianceTestGetFile": the local file every getfile test writes.
extern const char* const g_cComplianceTestGetFile;
/// The most bytes a getfile test takes: a device that sends blocks for ever fails there.
constexpr uint64_t kGetFileLimit = 64 * 1024 * 1024;

/// The 31 characters that a subject name never carries into a file name.
extern const std::vector<char> g_DisallowedFileNameChars;
/// The six parameter paths every descriptor must hold, lower case.
extern const std::vector<std::string> g_RequiredPaths;

/// Tests the protocol compliance of one device over one TCP connection and writes the
/// outcome of each test to standard output and to a report file in the current directory.
///
/// Operations return 1 for success and 0 for failure. Nothing a device sends ends a run:
/// a late, missing or malformed reply fails the test that waits for it, and the next test
/// goes on over the same connection. One thread uses a tester; one tester serves one run.
class ComplianceTest {
public:
    ComplianceTest();
    ~ComplianceTest();
    ComplianceTest(const ComplianceTest&) = delete;
    ComplianceTest& operator=(const ComplianceTest&) = delete;

    /// The whole run: checks the three texts (null keeps what the members hold), names and
    /// starts the report, connects, runs the four test groups, closes the connection and
    /// ends the report. A refused parameter writes its message and no report; a failed
    /// connection leaves the report with its header only.
    void Run(const char* subject, const char* address, const char* port);
    void Init();
    void Reset();

    /// GetDeviceName, GetIPv4Address and GetTCPPort in turn, stopping at the first refusal.
    int GetTestParameters();
    /// Refuses an empty or longer than 32 characters _subject; otherwise replaces every
    /// character that is not a letter, a digit, '.', '_' or '-' by '-'.
    int GetDeviceName();
    /// Refuses an empty or invalid _addressText; otherwise stores it in the channel.
    int GetIPv4Address();
    /// Refuses an empty, non-numeric or out-of-range _portText; otherwise stores it in the
    /// channel.
    int GetTCPPort();
    /// True when inet_pton takes `text` as an IPv4 address.
    bool IsIPv4Address(const std::string& text);
    /// True for a non-empty text of decimal digits only.
    bool IsNumber(const std::string& text);
    /// Stores a dotted IPv4 address other than 0.0.0.0 and 255.255.255.255 as the
    /// channel's remote address.
    int SetChannelAddress(const std::string& text);
    /// Stores a decimal port from 1 to 65535 as the channel's remote port.
    int SetChannelPort(const std::string& text);

    /// Names the report after the subject and the UTC time now, and announces the name.
    void SetReportFileSpec();
    int OpenReportFile();
    void CloseReportFile();
    /// Each write opens the report for appending, writes and closes it again.
    int WriteReportHeader();
    int WriteReportLine(const char* text);
    void WriteReportTrailer();

    /// Opens the connection to the device, waiting at most 200 polls of 10 ms.
    int Connect();
    int Disconnect();

    /// Reads one message of the device into `message`: up to a line feed outside braces,
    /// within 5 seconds. On failure `message` keeps the bytes that came.
    int GetTarvinoxMessage(std::string& message);
    /// Sends `request` (unless empty) and reads the next message into _reply.
    int SendRequest(const std::string& request);
    /// Sends `answer` (unless empty); reads nothing.
    int SendResponse(const std::string& answer);
    /// SendRequest, then requires _reply to start with "@", `command` and a blank, and
    /// leaves only the reply's parameters in _reply.
    int GetPathRequestResponse(const std::string& request, const char* command);
    /// Sends `command` for `path` (with "/" and `parameter` when given, and `value` when
    /// given) and checks the reply with GetResponsePathValue.
    int GetPathValueRequestResponse(const char* command, const char* path,
                                    const char* parameter, const char* value);
    /// Checks the JSON parameters in _reply: "path" equal to `path`, and with a parameter a
    /// "value" object whose member `parameter` is a non-empty text (equal to `value` when
    /// given). On success _value gets the text found (the path without a parameter).
    int GetResponsePathValue(const char* path, const char* parameter, const char* value);

    int DoGetTest(const char* path, const char* parameter);
    int DoSetTest(const char* path, const char* parameter, const char* value);
    /// The six gets and the set of "/CommonConfig"; the result of the set.
    int DoGetSetTests();
    /// Subscribes to `path`/`parameter`, sets it to `value` and waits for both the set's
    /// reply and the publication, in either order.
    int DoSubscribeTest(const char* path, const char* parameter, const char* value);
    int DoEventTests();

    /// Puts the test file on the device and gets it back; always 1.
    int DoFileTests();
    /// Sends `*length` bytes of `data` to `path` on the device in one block. `*length`
    /// receives the length of their Base64 text.
    int DoPutFileTest(const char* path, const unsigned char* data, unsigned int* length);
    /// Gets `path` from the device into g_cComplianceTestGetFile.
    int DoGetFileTest(const char* path);
    /// Gets the descriptor that the device names and looks the required paths up in it.
    int DoDescriptorTests();
    /// One test: is `path` among `paths`.
    void FindParameter(const std::vector<std::string>& paths, const std::string& path);

    uint32_t _testsRun;         ///< tests started in the run
    uint32_t _testsPassed;      ///< tests that passed
    std::string _subject;       ///< the subject name; file-name safe after GetDeviceName
    std::string _addressText;   ///< the device's IPv4 address as given
    std::string _portText;      ///< the device's TCP port as given
    std::string _reportSpec;    ///< the report file's name
    NoFollowFile _report;       ///< the report; open only while a block of lines is written
    std::string _blockMessage;  ///< the last message read by a getfile test
    uint64_t _getFileLimit = kGetFileLimit;  ///< the most bytes a getfile test takes
    std::string _reply;         ///< the last reply or message read from the device
    std::string _value;         ///< the value found by the last reply check that passed
    TarvinoxTime _reportTime;   ///< the time stamp of the report file name
    TarvinoxChannel _channel;   ///< the connection to the device

private:
    /// Writes `line` to standard output and to the report.
    void Record(const std::string& line);
    /// Reads the set's reply and the publication, in either order, starting with the
    /// message in _reply. Collects at most one verdict; `bothSeen` tells whether both came
    /// right. Returns whether the publication is to be answered.
    bool AwaitSetAndPublication(const char* path, const char* parameter, const char* value,
                                std::string& verdict, bool& bothSeen);
    /// One putfile step: the reply must carry the prefix of `command` and no error.
    bool PutFileStep(const std::string& request, const char* command);
    /// Receives the blocks of a getfile into `file`, answering each, up to _getFileLimit
    /// bytes. Returns the failure text, or the empty text when the transfer ended with the
    /// empty end block.
    std::string ReceiveBlocks(NoFollowFile& file);
    /// Reads the descriptor text and records a lookup of each required path; false when
    /// it cannot be read as a descriptor.
    bool InspectDescriptor(const std::string& text);
};

}  // namespace Tarvinox
