// The remote-logging object against the fake daemon: the destination it sends, the checks
// of server, port, mode and client files, and the values read back.

#include <functional>
#include <memory>

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "FakeServiceTest.h"
#include "SandboxFiles.h"
#include "SyslogCfg.h"

using quessatest::compact;
using quessatest::parsed;

namespace {

// Tests begin with one stored destination and both client files present, so the mode with a client
// certificate works unless a test takes a file away.
class SyslogCfgTest : public quessatest::FakeServiceTest {
protected:
    SyslogCfgTest() : FakeServiceTest({"SyslogCfgFAPI", "GlobalUtility"}) {}
    void SetUp() override {
        FakeServiceTest::SetUp();
        quessatest::placeFile(SYSLOG_CLIENT_KEY_PATH);
        quessatest::placeFile(SYSLOG_CLIENT_CERT_PATH);
        // The port is kept as text and the mode as a number; the requests expected below use the
        // same types.
        fake->setDocument(parsed(
            R"({"syslog-ng": {"destination": [{"authmode": 1, "ip": "logs.example", "port": "6514"}]}})"));
        syslog.reset(new SyslogCfg(api));
        // Drops the requests made while the object was built; onlyChange() and the check for no
        // requests depend on it.
        fake->clearRequests();
    }
    std::unique_ptr<SyslogCfg> syslog;
};

TEST_F(SyslogCfgTest, ReadsTheStoredDestination) {
    EXPECT_EQ(syslog->getIP(), "logs.example");
    EXPECT_EQ(syslog->getPort(), "6514");
    // An empty list is a valid state and not an error: the refresh succeeds, and each getter
    // returns the empty text and logs its own line.
    fake->setDocument(parsed(R"({"syslog-ng": {"destination": []}})"));
    EXPECT_EQ(syslog->refresh(), CfgStatus::REFRESHED);
    EXPECT_EQ(syslog->getIP(), "");
    EXPECT_TRUE(log.has("<SyslogCfgFAPI> No syslog server configured"));
    EXPECT_EQ(syslog->getPort(), "");
    EXPECT_TRUE(log.has("<SyslogCfgFAPI> No syslog server port configured"));
    EXPECT_EQ(syslog->parseCommand("nope"), SyslogCfg::PARSE_FAILED);
}

TEST_F(SyslogCfgTest, DestinationIsSentAsAListOfOneEntry) {
    EXPECT_EQ(syslog->setDestination("10.1.2.3", "514", SyslogCfg::AUTH_UDP), CfgStatus::OK);
    EXPECT_EQ(onlyChange(),
              R"({"syslog-ng":{"data":{"destination":[{"authmode":0,"ip":"10.1.2.3","port":"514"}]}}})");
    // No refresh is called in between, so the object itself must show the new destination after a
    // successful change.
    EXPECT_EQ(syslog->getIP(), "10.1.2.3");
    fake->clearRequests();
    // Takes the highest allowed port and an IPv6 address. This mode also needs both client files,
    // which SetUp has placed.
    EXPECT_EQ(syslog->setDestination("2001:db8::7", "65535", SyslogCfg::AUTH_TLS_CLIENT_CERT),
              CfgStatus::OK);
    EXPECT_EQ(onlyChange(),
              R"({"syslog-ng":{"data":{"destination":[{"authmode":2,"ip":"2001:db8::7","port":"65535"}]}}})");
    fake->clearRequests();
    EXPECT_EQ(syslog->releaseDestination(), CfgStatus::OK);
    EXPECT_EQ(onlyChange(),
              R"({"syslog-ng":{"data":{"destination":[{"authmode":0,"ip":"0.0.0.0","port":"33333"}]}}})");
}

TEST_F(SyslogCfgTest, ModesWithoutClientCertificateLookAtNoFile) {
    // Both files are removed, so a needless look at either would show up in the result or in the
    // log.
    quessatest::removeFile(SYSLOG_CLIENT_KEY_PATH);
    quessatest::removeFile(SYSLOG_CLIENT_CERT_PATH);
    EXPECT_EQ(syslog->setDestination("logs.example", "514", SyslogCfg::AUTH_TLS), CfgStatus::OK);
    EXPECT_FALSE(log.has("Syslog-ng key-file file does not exist."));
}

// One refused call with its code; an empty logLine means that the log is not checked for that row.
struct Refusal {
    const char* name;
    std::function<int(SyslogCfg&)> call;
    int code;
    std::string logLine;
};

TEST_F(SyslogCfgTest, RefusalsSendNothing) {
    // Each row has a single bad argument among good ones, so the code shows which check refused
    // it. Ports 0 and 65536 lie just outside 1 to 65535. The text "514) }; x" starts with a valid
    // number and "+514" converts to one, so a check that only converted the port would let both
    // through.
    const std::vector<Refusal> refusals = {
        {"empty server", [](SyslogCfg& s) { return s.setDestination("", "514", SyslogCfg::AUTH_UDP); },
         SyslogCfg::BAD_SERVER, "<SyslogCfgFAPI> Incorrect hostname or IP"},
        {"server with blank",
         [](SyslogCfg& s) { return s.setDestination("a b", "514", SyslogCfg::AUTH_UDP); },
         SyslogCfg::BAD_SERVER, ""},
        {"empty port", [](SyslogCfg& s) { return s.setDestination("10.1.2.3", "", SyslogCfg::AUTH_UDP); },
         SyslogCfg::BAD_PORT, "<SyslogCfgFAPI> Incorrect port (1-65535 only)"},
        {"port 0", [](SyslogCfg& s) { return s.setDestination("10.1.2.3", "0", SyslogCfg::AUTH_UDP); },
         SyslogCfg::BAD_PORT, ""},
        {"port 65536",
         [](SyslogCfg& s) { return s.setDestination("10.1.2.3", "65536", SyslogCfg::AUTH_UDP); },
         SyslogCfg::BAD_PORT, ""},
        {"port with text",
         [](SyslogCfg& s) { return s.setDestination("10.1.2.3", "514) }; x", SyslogCfg::AUTH_UDP); },
         SyslogCfg::BAD_PORT, ""},
        {"port with sign",
         [](SyslogCfg& s) { return s.setDestination("10.1.2.3", "+514", SyslogCfg::AUTH_UDP); },
         SyslogCfg::BAD_PORT, ""},
        {"mode 3",
         [](SyslogCfg& s) {
             // The cast is needed because no enumerator has this value. The requests above carry
             // modes 0 and 2, so 3 lies just above that range and the -1 of the next row just
             // below it.
             return s.setDestination("10.1.2.3", "514", static_cast<SyslogCfg::AuthMode>(3));
         },
         SyslogCfg::BAD_AUTH_MODE, "<SyslogCfgFAPI> Incorrect authentication mode"},
        {"mode -1",
         [](SyslogCfg& s) {
             return s.setDestination("10.1.2.3", "514", static_cast<SyslogCfg::AuthMode>(-1));
         },
         SyslogCfg::BAD_AUTH_MODE, ""},
    };
    for (const Refusal& r : refusals) {
        // Several rows share a code and a message, so lines of an earlier row must not count for a
        // later one.
        log.clear();
        EXPECT_EQ(r.call(*syslog), r.code) << r.name;
        if (!r.logLine.empty()) {
            EXPECT_TRUE(log.has(r.logLine)) << r.name;
        }
    }
    EXPECT_FALSE(log.has("Syslog-ng key-file file does not exist."))
        << "a bad mode is refused before any file is looked at";

    // Only the certificate is missing at first, which gives its own code. Then the key goes too,
    // and with both missing the key's code must win.
    quessatest::removeFile(SYSLOG_CLIENT_CERT_PATH);
    EXPECT_EQ(syslog->setDestination("10.1.2.3", "514", SyslogCfg::AUTH_TLS_CLIENT_CERT),
              SyslogCfg::NO_CLIENT_CERT);
    EXPECT_TRUE(log.has("Syslog-ng cert-file file does not exist."));
    quessatest::removeFile(SYSLOG_CLIENT_KEY_PATH);
    // The call before logged the certificate line, and the last log check demands that it is
    // absent, so it has to be cleared here.
    log.clear();
    EXPECT_EQ(syslog->setDestination("10.1.2.3", "514", SyslogCfg::AUTH_TLS_CLIENT_CERT),
              SyslogCfg::NO_CLIENT_KEY);
    EXPECT_TRUE(log.has("Syslog-ng key-file file does not exist."));
    EXPECT_FALSE(log.has("Syslog-ng cert-file file does not exist.")) << "the key is looked at first";
    // Covers the nine rows and both file checks, since no request was cleared in between.
    EXPECT_TRUE(fake->requests().empty());
    EXPECT_EQ(syslog->getIP(), "logs.example");
}

}  // namespace
