// The installed remote-logging plug-in, driven through the sink registry: both fragments
// read back byte for byte from their real paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "DaemonStatus.h"
#include "IConfigSink.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "SinkHarness.h"
#include "SinkStatus.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

namespace fs = std::filesystem;
using zqtest::fileContent;
using zqtest::LogCapture;
using zqtest::parseJson;
using zqtest::SinkHarness;
using zqtest::writeFileCreatingFolders;

// The name the sink gives its own logger; LogCapture is told it so as to follow that logger's
// messages.
const char* const kLogger = "SyslogNGConfigSinkLogger";
// SetUp puts this into both files: finding it later means the sink did not write.
const std::string kOldFragment = "fragment before the change\n";
// Spelled out again instead of taken from SyslogNGFragments, so that a changed constant there
// shows up as a difference.
const std::string kLogStatement =
    "\nlog { source(s_src); filter(f_server); destination(d_remoteserver); };\n";
// An address, then a NUL that hides a second destination from any check reading up to it.
const std::string kNulInjection = std::string("10.1.2.3") + '\0' +
    "\" port(1)); }; destination d_x { program(\"/bin/sh -c id\"); }; #";
const std::string kRotation =
    "{\n    rotate 4\n    missingok\n    notifempty\n    compress\n    delaycompress\n"
    "    sharedscripts\n    weekly\n}\n";

std::string udpRule(const std::string& ip, const std::string& port) {
    return "destination d_remoteserver { udp(\"" + ip + "\" port(" + port +
           ") log_fifo_size(1000)); };" + kLogStatement;
}

Json::Value server(const std::string& ip, const std::string& port, int authmode) {
    Json::Value entry;
    entry["ip"] = ip;
    entry["port"] = port;
    entry["authmode"] = authmode;
    return entry;
}

Json::Value destinations(std::initializer_list<Json::Value> entries) {
    Json::Value data;
    // Set as an array before the loop, so that no entries give [] and not null.
    Json::Value& list = data["destination"] = Json::Value(Json::arrayValue);
    for (const Json::Value& entry : entries) list.append(entry);
    return data;
}

Json::Value logPaths(std::initializer_list<const char*> paths) {
    Json::Value data;
    Json::Value& list = data["logrotate"] = Json::Value(Json::arrayValue);
    for (const char* path : paths) list.append(path);
    return data;
}

// Gives each test a fresh sink with both lists stored empty and marker text in both files. The
// tests work on the real system paths and so share them: a test that removes a folder puts it
// back.
class SyslogNGSink : public testing::Test {
protected:
    void SetUp() override {
        std::error_code ignored;
        // Clears the client key and certificate that the TLS test leaves behind; with them in
        // place mode 2 would be accepted at once.
        fs::remove_all(SYSLOG_CERTS_DIR, ignored);
        fs::create_directories(CERTS_DIR);
        restart(parseJson(R"({"destination": [], "logrotate": []})"));
        // Written after the sink has started, so that the marker is what a test finds, whatever
        // the start did to the files.
        writeFileCreatingFolders(SYSLOG_NG_CONF_PATH, kOldFragment);
        writeFileCreatingFolders(LOGROTATE_SYSLOG_NG_PATH, kOldFragment);
    }
    void restart(const Json::Value& stored) {
        // make_unique runs before the assignment frees the old harness, so without this line two
        // would exist at once over the same files.
        sink.reset();
        sink = std::make_unique<SinkHarness>("syslog-ng", "libfennick.so", stored);
    }
    // An empty optional does not equal "", so a comparison with "" asks for content that was read
    // and is empty.
    std::optional<std::string> conf() { return fileContent(SYSLOG_NG_CONF_PATH); }
    std::optional<std::string> rotate() { return fileContent(LOGROTATE_SYSLOG_NG_PATH); }

    std::unique_ptr<SinkHarness> sink;
};

TEST_F(SyslogNGSink, PreparingCreatesBothFragmentFolders) {
    EXPECT_TRUE(fs::is_directory(SYSLOG_NG_DIR));
    EXPECT_TRUE(fs::is_directory(LOGROTATE_DIR));
}

TEST_F(SyslogNGSink, AUdpDestinationIsStoredAndWritten) {
    EXPECT_EQ(sink->change(destinations({server("10.1.2.3", "514", 0)})), UpdateStatus::Applied);
    EXPECT_EQ(conf(),
              "destination d_remoteserver { udp(\"10.1.2.3\" port(514) "
              "log_fifo_size(1000)); };\nlog { source(s_src); filter(f_server); "
              "destination(d_remoteserver); };\n");
    EXPECT_EQ(sink->stored()["destination"],
              destinations({server("10.1.2.3", "514", 0)})["destination"]);
    // The document saved on disk is compared too: the change has to reach the file and not just
    // the memory.
    EXPECT_EQ(fileContent(CURRENT_CONFIG_PATH), ConfigDocument::styledText(sink->document()));
}

TEST_F(SyslogNGSink, TlsDestinationsCheckTheirFilesFirst) {
    // Ends inside tls( with a blank, so mode 1 adds verify directly and mode 2 puts its key and
    // certificate in between.
    const std::string tls =
        "destination d_remoteserver { network(\"logs.example.com\" "
        "port(6514) transport(\"tls\") tls(ca-dir(\"/etc/ssl/certs/\") ";
    const std::string verify = "peer-verify(required-trusted))); };" + kLogStatement;
    EXPECT_EQ(sink->change(destinations({server("logs.example.com", "6514", 1)})),
              UpdateStatus::Applied);
    EXPECT_EQ(conf(), tls + verify);

    // A mode whose files are missing is not written: the change fails and the stored
    // destination still tells what syslog-ng does.
    LogCapture log(kLogger);
    // Neither client file exists yet, and the key is looked for first.
    EXPECT_EQ(sink->change(destinations({server("logs.example.com", "6514", 2)})),
              UpdateStatus::PartlyApplied);
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_ERROR, "<SYSLOG_NG SINK> Validate key-file does not exist"));
    EXPECT_EQ(conf(), tls + verify);  // unchanged
    // The sink had already stored mode 2 when it found the files missing; the 1 here shows that
    // refuse put the old entry back.
    EXPECT_EQ(sink->stored()["destination"][0]["authmode"], 1);

    // With the key in place the check gets one step further, to the certificate.
    writeFileCreatingFolders(SYSLOG_CLIENT_KEY_PATH, "key\n");
    EXPECT_EQ(sink->change(destinations({server("logs.example.com", "6514", 2)})),
              UpdateStatus::PartlyApplied);
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_ERROR, "<SYSLOG_NG SINK> Validate cert-file does not exist"));
    EXPECT_EQ(conf(), tls + verify);
    EXPECT_EQ(sink->stored()["destination"][0]["authmode"], 1);

    writeFileCreatingFolders(SYSLOG_CLIENT_CERT_PATH, "certificate\n");
    EXPECT_EQ(sink->change(destinations({server("logs.example.com", "6514", 2)})),
              UpdateStatus::Applied);
    EXPECT_EQ(conf(), tls +
                          "key-file(\"/etc/ssl/certs/syslog/private/client_k.pem\") "
                          "cert-file(\"/etc/ssl/certs/syslog/client_c.pem\") " +
                          verify);
}

TEST_F(SyslogNGSink, WithoutTheCaFolderTlsIsNotWritten) {
    // Mode 1 needs no file besides this folder, so it is the smallest case that fails without it.
    fs::remove_all(CERTS_DIR);
    const Json::Value before = sink->stored()["destination"];
    LogCapture log(kLogger);
    EXPECT_EQ(sink->change(destinations({server("10.1.2.3", "6514", 1)})),
              UpdateStatus::PartlyApplied);
    fs::create_directories(CERTS_DIR);
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_ERROR, "<SYSLOG_NG SINK> Validate ca-dir does not exist"));
    EXPECT_EQ(conf(), kOldFragment);
    EXPECT_EQ(sink->stored()["destination"], before);
}

TEST_F(SyslogNGSink, FragmentsThatCannotBeWrittenFailAndLeaveTheStoredDataAlone) {
    // ASSERT, as the rest compares with these stored values: were the lists still empty, putting
    // the old value back and clearing it would look the same.
    ASSERT_EQ(sink->change(destinations({server("10.1.2.3", "514", 0)})), UpdateStatus::Applied);
    ASSERT_EQ(sink->change(logPaths({"/var/log/messages"})), UpdateStatus::Applied);
    const Json::Value before = sink->stored();
    // With the folders gone the files cannot be opened, so the writes fail at the last step, after
    // the checks have passed and the new values are stored.
    fs::remove_all(SYSLOG_NG_DIR);
    fs::remove_all(LOGROTATE_DIR);
    LogCapture log(kLogger);
    EXPECT_EQ(sink->change(destinations({server("10.9.9.9", "1514", 0)})),
              UpdateStatus::PartlyApplied);
    EXPECT_EQ(sink->change(logPaths({"/var/log/other"})), UpdateStatus::PartlyApplied);
    // An empty change writes as well, namely the stored rule again, so it fails in the same way.
    EXPECT_EQ(sink->change(destinations({})), UpdateStatus::PartlyApplied);
    fs::create_directories(SYSLOG_NG_DIR);
    fs::create_directories(LOGROTATE_DIR);
    EXPECT_EQ(sink->stored(), before);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                     "<SYSLOG_NG SINK> Can't open file " + SYSLOG_NG_CONF_PATH));
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "<SYSLOG_NG SINK> Can't open file " + LOGROTATE_SYSLOG_NG_PATH));
}

TEST_F(SyslogNGSink, OnlyTheLastOfSeveralDestinationsCounts) {
    EXPECT_EQ(
        sink->change(destinations({server("10.1.2.3", "514", 0), server("10.9.9.9", "1514", 0)})),
        UpdateStatus::Applied);
    EXPECT_EQ(conf(), udpRule("10.9.9.9", "1514"));
    EXPECT_EQ(sink->stored()["destination"],
              destinations({server("10.9.9.9", "1514", 0)})["destination"]);
}

TEST_F(SyslogNGSink, TheAnyAddressSwitchesRemoteLoggingOff) {
    ASSERT_EQ(sink->change(destinations({server("10.1.2.3", "514", 0)})), UpdateStatus::Applied);
    // The port and mode still have to pass the checks. The stored list ends up empty, so the file
    // stays in place with an empty text.
    EXPECT_EQ(sink->change(destinations({server("0.0.0.0", "33333", 0)})), UpdateStatus::Applied);
    EXPECT_EQ(conf(), "");
    EXPECT_EQ(sink->stored()["destination"], Json::Value(Json::arrayValue));
}

TEST_F(SyslogNGSink, AnEmptyChangeRewritesTheStoredDestination) {
    ASSERT_EQ(sink->change(destinations({server("10.1.2.3", "514", 0)})), UpdateStatus::Applied);
    // The marker takes the place of the rule, so that the rule's return proves a write and not an
    // untouched file.
    writeFileCreatingFolders(SYSLOG_NG_CONF_PATH, kOldFragment);
    EXPECT_EQ(sink->change(destinations({})), UpdateStatus::Applied);
    EXPECT_EQ(conf(), udpRule("10.1.2.3", "514"));
    EXPECT_EQ(sink->stored()["destination"].size(), 1u);
}

TEST_F(SyslogNGSink, NothingStoredAndNothingSentWritesAnEmptyFragment) {
    // SetUp stored empty lists, so this takes the early way out of the handlers, which still
    // replaces the marker by an empty text.
    EXPECT_EQ(sink->change(destinations({})), UpdateStatus::Applied);
    EXPECT_EQ(conf(), "");
    EXPECT_EQ(sink->change(logPaths({})), UpdateStatus::Applied);
    EXPECT_EQ(rotate(), "");
}

TEST_F(SyslogNGSink, ANullDestinationIsStoredAndWritesNothing) {
    Json::Value data = parseJson(R"({"destination": [null]})");
    // The list [null] has one entry and so is not the empty case: writeDestinations runs and
    // writes the text gathered so far, which is empty.
    EXPECT_EQ(sink->change(data), UpdateStatus::Applied);
    EXPECT_EQ(conf(), "");
    EXPECT_EQ(sink->stored()["destination"], parseJson("[null]"));
}

TEST_F(SyslogNGSink, StoredDataWithoutTheMembersKeepsNothing) {
    // With neither member stored, syncJson does nothing. The handlers write from the stored data,
    // so both files become empty although the changes held a server and a path, and the result is
    // still Applied.
    restart(parseJson("{}"));
    EXPECT_EQ(sink->change(destinations({server("10.1.2.3", "514", 0)})), UpdateStatus::Applied);
    EXPECT_EQ(sink->change(logPaths({"/var/log/messages"})), UpdateStatus::Applied);
    EXPECT_EQ(conf(), "");
    EXPECT_EQ(rotate(), "");
    EXPECT_EQ(sink->stored(), parseJson("{}"));
}

TEST_F(SyslogNGSink, LogrotateListsThePathsThenTheRotationBlock) {
    EXPECT_EQ(sink->change(logPaths({"/var/log/messages", "/mnt/data/log/*.log"})),
              UpdateStatus::Applied);
    EXPECT_EQ(rotate(), "/var/log/messages\n/mnt/data/log/*.log\n" + kRotation);
    EXPECT_EQ(sink->stored()["logrotate"],
              logPaths({"/var/log/messages", "/mnt/data/log/*.log"})["logrotate"]);

    writeFileCreatingFolders(LOGROTATE_SYSLOG_NG_PATH, kOldFragment);
    EXPECT_EQ(sink->change(logPaths({})), UpdateStatus::Applied);
    EXPECT_EQ(rotate(), "/var/log/messages\n/mnt/data/log/*.log\n" + kRotation);
}

// Past the schema (the sink called directly), a mode the sink cannot write fails the change
// and is not stored.
TEST_F(SyslogNGSink, AnUnknownModeIsNeitherWrittenNorStored) {
    ASSERT_EQ(sink->change(destinations({server("10.1.2.3", "514", 0)})), UpdateStatus::Applied);
    const std::unique_ptr<IConfigSink> direct = sink->direct();
    Json::Value stored = sink->stored();
    // Mode 3 is an integer, so it passes checkDestinations and is stored before writeDestinations
    // turns it down.
    Json::Value change = destinations({server("10.1.2.4", "514", 3)});
    LogCapture log(kLogger);
    // processConfig takes the change first and the stored data second, the reverse of the property
    // handlers. The stored data here is the test's own copy, which the call may alter.
    EXPECT_EQ(direct->processConfig(change, stored), SinkStatus::Failed);
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_ERROR, "<SYSLOG_NG SINK> undefined authenthication mode 3"));
    EXPECT_EQ(conf(), udpRule("10.1.2.3", "514"));
    // 0 is the old mode, put back by refuse.
    EXPECT_EQ(stored["destination"][0]["authmode"], 0);
}

TEST_F(SyslogNGSink, ValuesThatCouldBreakTheFragmentsAreRefusedByTheSchema) {
    const Json::Value before = sink->stored();
    // These go through the harness like an ordinary change. The markers of SetUp must survive in
    // both files, which shows that nothing was written, not even an empty text.
    for (const Json::Value& data :
         {destinations({server("10.1.2.3\") ; destination(evil", "514", 0)}),
          destinations({server(kNulInjection, "514", 0)}),
          destinations({server("10.1.2.3", "514) ; x(", 0)}),
          destinations({server("10.1.2.3", "0", 0)}),
          destinations({server("10.1.2.3", "65536", 0)}),
          destinations({server("10.1.2.3", "514", 3)}), logPaths({"/var/log/a\n}\npostrotate"}),
          logPaths({"relative.log"}), logPaths({"/var/log/a b"}), logPaths({"/var/log/{a}"})}) {
        SCOPED_TRACE(data.toStyledString());
        EXPECT_EQ(sink->change(data), UpdateStatus::PartlyApplied);
        EXPECT_EQ(sink->stored(), before);
        EXPECT_EQ(conf(), kOldFragment);
        EXPECT_EQ(rotate(), kOldFragment);
    }
}

TEST_F(SyslogNGSink, TheSinkRefusesSuchValuesItselfWhenTheSchemaLetsThemThrough) {
    const std::unique_ptr<IConfigSink> direct = sink->direct();
    const Json::Value before = sink->stored();
    struct Case {
        Json::Value change;
        const char* error;
    };
    // The entry 5 gets the ip message because a value that is no object fails in the same test as
    // a bad ip. In the last list the first path is good, yet the 7 behind it refuses the whole
    // list.
    const Case cases[] = {
        {destinations({server("10.1.2.3\") ; destination(evil", "514", 0)}),
         "<SYSLOG_NG SINK> Refused destination: ip must be an address or host name"},
        {destinations({server(kNulInjection, "514", 0)}),
         "<SYSLOG_NG SINK> Refused destination: ip must be an address or host name"},
        {destinations({server("10.1.2.3", "514) ; x(", 0)}),
         "<SYSLOG_NG SINK> Refused destination: port must be a decimal number from 1 to 65535"},
        {destinations({server("10.1.2.3", "0", 0)}),
         "<SYSLOG_NG SINK> Refused destination: port must be a decimal number from 1 to 65535"},
        {parseJson(R"({"destination": [{"ip": "10.1.2.3", "port": "514", "authmode": "0"}]})"),
         "<SYSLOG_NG SINK> Refused destination: authmode must be an integer"},
        {parseJson(R"({"destination": [5]})"),
         "<SYSLOG_NG SINK> Refused destination: ip must be an address or host name"},
        {parseJson(R"({"destination": {"ip": "10.1.2.3", "port": "514", "authmode": 0}})"),
         "<SYSLOG_NG SINK> Refused destination: not a list"},
        {logPaths({"/var/log/a\n}\npostrotate"}),
         "<SYSLOG_NG SINK> Refused logrotate: paths must be absolute, without blanks, quotes, "
         "braces or control characters"},
        {parseJson(R"({"logrotate": ["/var/log/x", 7]})"),
         "<SYSLOG_NG SINK> Refused logrotate: paths must be absolute, without blanks, quotes, "
         "braces or control characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        LogCapture log(kLogger);
        // Fresh copies for each case, as processConfig may change what it is given and the cases
        // are const.
        Json::Value stored = before;
        Json::Value change = c.change;
        EXPECT_EQ(direct->processConfig(change, stored), SinkStatus::Failed);
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, c.error));
        // These cases fail in the checks, ahead of syncJson, so nothing had to be put back.
        EXPECT_EQ(stored, before);
        EXPECT_EQ(conf(), kOldFragment);
        EXPECT_EQ(rotate(), kOldFragment);
    }
}

TEST_F(SyslogNGSink, ResetRemovesOnlyTheSyslogFragment) {
    LogCapture log(kLogger);
    EXPECT_EQ(sink->reset(), RegistryStatus::Done);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO,
                                     "<SYSLOG_NG SINK> Removing file "
                                     "/mnt/data/etc/syslog-ng.d/syslog-ng.conf"));
    EXPECT_FALSE(fs::exists(SYSLOG_NG_CONF_PATH));
    EXPECT_EQ(rotate(), kOldFragment);
    // The file is already gone by now, and resetConfig still returns 0 because it ignores the
    // result of the removal.
    EXPECT_EQ(sink->direct()->resetConfig(), 0);
}

}  // namespace
