// The sinks in the installed daemon, changed with updateConfig and asked with get over the
// sandbox's system bus, as an application on the device would.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <json/json.h>

#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "ReadOnlyMount.h"
#include "TestFiles.h"
#include "TestPki.h"

namespace {

using zqtest::BusReply;
using zqtest::clearFakeCommands;
using zqtest::DaemonBus;
using zqtest::DaemonProcess;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::fileMode;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::PinnedFile;
using zqtest::TestPki;
using zqtest::writeFile;

// SetUp writes these three texts into the device's files, so a test can tell a file the daemon
// left alone from one it wrote.
const std::string kOldInterfaces = "# old\n";
const std::string kOldResolver = "nameserver 192.0.2.53\n";
const std::string kOldHostname = "old-name\n";
// The head of each interfaces file expected below. Files are compared as whole texts, so its blank
// lines count too.
const std::string kLoopback = "auto lo\niface lo inet loopback\n\n\n";
const std::string kEth0Static =
    R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true, "revision": "v4",
        "ip": "10.99.0.1", "subnet": "255.255.255.0", "gateway": "10.99.0.254"})";
const std::string kEth0Dhcp =
    R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4",
        "ip": "", "subnet": "", "gateway": ""})";

// The address as the factory hostname carries it, without colons and newline:
// "02:42:0a:63:00:01\n" becomes "02420a630001".
std::string eth0Mac() {
    std::string mac = readFile("/sys/class/net/eth0/address");
    mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
    mac.erase(std::remove(mac.begin(), mac.end(), '\n'), mac.end());
    return mac;
}

// Keeps the newline. In a text without one, find gives npos, npos + 1 wraps to 0 and the result is
// empty.
std::string firstLine(const std::string& path) {
    const std::string text = readFile(path);
    return text.substr(0, text.find('\n') + 1);
}

// Puts the device's files into a known state before each test. The daemon is not started by SetUp,
// so that a test can choose the arguments and stop or restart it; each test calls start() before
// it uses the bus.
class SinksOnTheBus : public testing::Test {
protected:
    void SetUp() override {
        _savedDocument = readFile(CURRENT_CONFIG_PATH);
        // A plain start reads this file, so each test begins with the factory settings whatever
        // the test before it stored.
        writeFile(CURRENT_CONFIG_PATH, readFile(DEFAULT_CONFIG_PATH));
        std::filesystem::create_directories("/etc/network");
        writeFile(INTERFACES_FILE, kOldInterfaces);
        writeFile(RESOLV_CONF_FILE, kOldResolver);
        writeFile(HOSTNAME_FILE, kOldHostname);
        // With both files gone, finding them later proves that the daemon created them.
        std::filesystem::remove(CHRONY_CONF_PATH);
        std::filesystem::remove(CHRONY_KEYS_PATH);
        clearFakeCommands();
    }
    void TearDown() override {
        // The check that the daemon still runs catches a crash that the test's own calls did not
        // notice. It is stopped before the document is restored, so it cannot write its own copy
        // over the restored one.
        if (daemon) {
            EXPECT_TRUE(daemon->running()) << daemon->log();
            daemon.reset();
        }
        writeFile(CURRENT_CONFIG_PATH, _savedDocument);
        // A mark left behind would make the next test's plain start apply the stored document
        // again, adding commands and file writes that test does not expect.
        std::filesystem::remove(CURRENT_CONFIG_BEHIND_PATH);
    }

    void start(const std::vector<std::string>& arguments = {}) {
        daemon = std::make_unique<DaemonProcess>(arguments);
        ASSERT_TRUE(daemon->start()) << daemon->log();
    }
    // Returns the daemon's status: in these tests 0 is a change taken, -2 one refused and -1 one
    // applied but not stored. 999 stands for a failed call and matches none of them.
    static int updateConfig(const std::string& tree) {
        const BusReply reply = DaemonBus::call("updateConfig", "s", {tree});
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.ok && reply.values.size() == 1 ? reply.values[0].asInt() : 999;
    }
    static Json::Value get(const std::string& tree) {
        const BusReply reply = DaemonBus::call("get", "s", {tree});
        EXPECT_TRUE(reply.ok) << reply.errors;
        // A plain string equals none of the objects or nulls the tests expect, so a failed call
        // also fails the caller's comparison.
        if (!reply.ok || reply.values.size() != 1 || !reply.values[0].isString()) return "<none>";
        return parseJson(reply.values[0].asString());
    }
    // The stored data of a sink in the daemon's stored document.
    static Json::Value storedData(const std::string& sink) {
        // Read from the file and not asked over the bus, so it shows what would survive a restart.
        return parseJson(readFile(CURRENT_CONFIG_PATH))["configManager"]
                                                                              ["sinks"][sink]["data"];
    }

    std::unique_ptr<DaemonProcess> daemon;

private:
    std::string _savedDocument;
};

TEST_F(SinksOnTheBus, AStartFromTheFactoryDocumentAppliesEachSinksData) {
    // Naming a document with -f makes the daemon apply it at the start; a plain start without the
    // behind mark applies nothing.
    start({"-f", DEFAULT_CONFIG_PATH});
    const std::string name = "device-" + eth0Mac();
    EXPECT_EQ(readFile(HOSTNAME_FILE), name + "\n");
    EXPECT_EQ(readFile(INTERFACES_FILE),
              kLoopback + "auto eth0\niface eth0 inet dhcp\n\n");
    // The factory document sets no name servers to write, so the resolver file keeps the text from
    // SetUp.
    EXPECT_EQ(readFile(RESOLV_CONF_FILE), kOldResolver);
    EXPECT_EQ(fakeCommands(), (std::vector<std::string>{"ifdown -a", "ifup -a"}));
    // Checked apart from the content, to tell a file written empty from one that is absent.
    EXPECT_TRUE(std::filesystem::exists(CHRONY_CONF_PATH));
    EXPECT_EQ(readFile(CHRONY_CONF_PATH), "");
    // The keys file holds passwords in plain text, so only its owner may read it.
    EXPECT_EQ(fileMode(CHRONY_KEYS_PATH), 0600);
    EXPECT_TRUE(std::filesystem::is_directory("/var/run/dropbear/.ssh"));
    // The name made from the hardware address is also stored, so the document and the hostname
    // file agree.
    EXPECT_EQ(storedData("network")["hostname"], Json::Value(name));
    EXPECT_EQ(get(R"({"network": {"data": ["hostname"]}})"),
              parseJson(R"({"hostname": ")" + name + R"("})"));
}

TEST_F(SinksOnTheBus, NetworkChangesRefusalsAndLiveValues) {
    start();
    // Three settings travel in one change, and the interfaces are still taken down and brought up
    // just once.
    EXPECT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-1", "networks": [)" +
                           kEth0Static + R"(], "systemDns": {"servers": ["10.0.0.1"],
                           "search": ["a.example"], "mode": "static"}}}})"),
              0);
    EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-1\n");
    EXPECT_EQ(readFile(INTERFACES_FILE),
              kLoopback + "auto eth0\niface eth0 inet static\n\taddress 10.99.0.1\n"
                          "\tnetmask 255.255.255.0\n\tgateway 10.99.0.254\n\n");
    EXPECT_EQ(readFile(RESOLV_CONF_FILE), "search a.example \nnameserver 10.0.0.1\n");
    EXPECT_EQ(fakeCommands(), (std::vector<std::string>{"ifdown -a", "ifup -a"}));
    const Json::Value stored = storedData("network");
    EXPECT_EQ(stored["networks"], parseJson("[" + kEth0Static + "]"));
    EXPECT_EQ(get(R"({"network": {"data": ["hostname", "networks", "systemDns"]}})"), stored);

    // Refused: nothing is run or written, the stored document stays.
    clearFakeCommands();
    const std::string interfaces = readFile(INTERFACES_FILE);
    // In the raw string \n and \t reach the JSON parser as escapes, so the address holds a real
    // newline and tab. Written out unchecked, it would add an "up reboot" option to the interfaces
    // file, a command run when the interface comes up.
    EXPECT_EQ(updateConfig(R"({"network": {"data": {"networks": [{"interface": "eth0",
        "mode": "static", "enable": true, "onBoot": true, "ip": "10.99.0.1\n\tup reboot",
        "subnet": "255.255.255.0"}]}}})"),
              -2);
    EXPECT_EQ(updateConfig(R"({"network": {"data": {"hostname": "bad host"}}})"), -2);
    EXPECT_EQ(readFile(INTERFACES_FILE), interfaces);
    EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-1\n");
    EXPECT_TRUE(fakeCommands().empty());
    EXPECT_EQ(storedData("network"), stored);

    // A DHCP interface reports its live address; the stored document keeps what was set.
    EXPECT_EQ(updateConfig(R"({"network": {"data": {"networks": [)" + kEth0Dhcp + "]}}}"), 0);
    const Json::Value live = get(R"({"network": {"data": ["networks"]}})");
    // The change stored empty texts for both members, so these values cannot come from the stored
    // data.
    EXPECT_EQ(live["networks"][0]["ip"], Json::Value("10.99.0.1"));
    EXPECT_EQ(live["networks"][0]["subnet"], Json::Value("255.255.255.0"));
    EXPECT_EQ(updateConfig("{}"), 0);  // the daemon writes its document out again
    // Had get put the live address into the document in memory, the empty change would have
    // carried it into the file.
    EXPECT_EQ(storedData("network")["networks"], parseJson("[" + kEth0Dhcp + "]"));
}

TEST_F(SinksOnTheBus, AChangeTheStoredFileCouldNotTakeIsUndoneAtTheNextStart) {
    start();
    ASSERT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-1"}}})"), 0);
    {
        // While this object lives the daemon cannot replace its stored document. The change still
        // reaches the hostname file, so the device is ahead of the document and the status is -1.
        const PinnedFile pinned(CURRENT_CONFIG_PATH);
        EXPECT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-2"}}})"), -1);
        EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-2\n");
        // Stopped while the file is still pinned, so the daemon has no chance to store "camera-2"
        // after all.
        daemon.reset();
    }
    // The next start applies the stored file again, and the device's files agree with it.
    clearFakeCommands();
    start();
    EXPECT_TRUE(daemon->logged("Corvane::Initialize " + CURRENT_CONFIG_PATH +
                               " is behind the device's files; applying it again"))
        << daemon->log();
    EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-1\n");
    EXPECT_EQ(fakeCommands(), (std::vector<std::string>{"ifdown -a", "ifup -a"}));
    // The mark goes once the document has been applied; if it stayed, each later start would take
    // the interfaces down and up again.
    EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));
    EXPECT_EQ(get(R"({"network": {"data": ["hostname"]}})"),
              parseJson(R"({"hostname": "camera-1"})"));
    EXPECT_EQ(updateConfig("{}"), 0);  // the document in memory, written out
    EXPECT_EQ(storedData("network")["hostname"], Json::Value("camera-1"));

    // Without the mark a start applies nothing.
    daemon.reset();
    clearFakeCommands();
    start();
    EXPECT_FALSE(daemon->logged("Setting up initial configs!!!")) << daemon->log();
    EXPECT_TRUE(fakeCommands().empty());
}

TEST_F(SinksOnTheBus, TimeServiceFilesAndTheClock) {
    start();
    // Key number 3 ties the two entries together: the server entry names it in the configuration,
    // and the keys file gives its type and text under the same number.
    EXPECT_EQ(updateConfig(R"({"ntp": {"data": {"server": [{"msgid": "ntpclient",
        "operation": "add", "host": "10.0.0.5", "keyseq": "3"}], "keys": [{"operation": "add",
        "seq": "3", "encryption": "SHA1", "passwd": "KeyText"}]}}})"),
              0);
    EXPECT_EQ(readFile(CHRONY_CONF_PATH),
              "server 10.0.0.5 iburst key 3 maxpoll 10 minpoll 6\n");
    EXPECT_EQ(readFile(CHRONY_KEYS_PATH), "3 SHA1 KeyText\n");
    EXPECT_TRUE(fakeCommands().empty());

    const std::string settime = R"({"ntp": {"data": {"server": [{"msgid": "ntpserver",
        "operation": "chronyc", "chronycp": {"cid": "settime", "cmdp": "CMDP"}}]}}})";
    // Puts `cmdp` into the JSON text as it is, so it must not contain quotes or backslashes. The
    // search respects case and therefore skips the member name "cmdp".
    auto setTime = [&settime](const std::string& cmdp) {
        std::string tree = settime;
        tree.replace(tree.find("CMDP"), 4, cmdp);
        return updateConfig(tree);
    };
    // The redirections are dropped and only the command with its time is run. "manual on" comes
    // first because chronyd takes settime only while manual mode is enabled.
    EXPECT_EQ(setTime("chronyc settime 2024-01-02 03:04:05 2>&1 > /dev/null"), 0);
    EXPECT_EQ(fakeCommands(),
              (std::vector<std::string>{"chronyc manual on", "chronyc settime 2024-01-02 03:04:05"}));
    clearFakeCommands();
    // The valid beginning does not save the request: it is refused whole, and not even "manual on"
    // is run.
    EXPECT_EQ(setTime("chronyc settime 2024-01-02 03:04:05; /sbin/reboot -f"), -2);
    EXPECT_EQ(setTime("$(/sbin/reboot -f)"), -2);
    EXPECT_TRUE(fakeCommands().empty());

    EXPECT_EQ(get(R"({"ntp": {"data": ["cmd_chronyc_sources"]}})"),
              parseJson(R"({"cmd_chronyc_sources": ""})"));
    // The value is fetched by running the command when asked; the fake prints nothing, hence the
    // empty text above.
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{"chronyc sources"});
    // The change carried the password, and it must not end up in the log.
    EXPECT_EQ(daemon->log().find("KeyText"), std::string::npos);
}

TEST_F(SinksOnTheBus, IdentityAndDataManagement) {
    start();
    EXPECT_EQ(updateConfig(R"({"vesk": {"data": {"name": "cam-7", "venue": "arena"}}})"), 0);
    EXPECT_EQ(get(R"({"vesk": {"data": ["name", "venue", "serialnumber", "version"]}})"),
              parseJson(R"({"name": "cam-7", "venue": "arena",
                                     "serialnumber": "Serial Number: 1.3.2", "version": )" +
                                 Json::Value(firstLine("/proc/version")).toStyledString() + "}"));
    // The version is reported by the device and cannot be set, unlike the name and the venue.
    EXPECT_EQ(updateConfig(R"({"vesk": {"data": {"version": "1.0"}}})"), -2);
    // This sink accepts members it does not know but keeps none, so the stored data stays an empty
    // object and asking for the member gives null.
    EXPECT_EQ(updateConfig(R"({"management": {"data": {"anything": [1]}}})"), 0);
    EXPECT_EQ(storedData("management"), Json::Value(Json::objectValue));
    EXPECT_EQ(get(R"({"management": {"data": ["anything"]}})"), Json::Value());
    EXPECT_TRUE(fakeCommands().empty());
}

TEST_F(SinksOnTheBus, ARepeatedKeyIsAskedOnceAndARequestNamesAtMost256) {
    start();
    Json::Value request;
    for (int i = 0; i < 200; ++i) request["ntp"]["data"].append("cmd_chronyc_sources");
    EXPECT_EQ(get(request.toStyledString()), parseJson(R"({"cmd_chronyc_sources": ""})"));
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{"chronyc sources"});

    // The sink and 255 keys are 256 names; one more is refused before any is asked.
    for (int i = 200; i < 255; ++i) request["ntp"]["data"].append("k" + std::to_string(i));
    // Repeats count towards the limit although they are asked once: 200 equal keys, 55 more from
    // k200 to k254 and the sink make 256. Keys the sink does not know are left out of the reply.
    EXPECT_EQ(get(request.toStyledString()), parseJson(R"({"cmd_chronyc_sources": ""})"));
    request["ntp"]["data"].append("one-too-many");
    // The accepted request before this one ran the command again, which would hide whether the
    // refused one did.
    clearFakeCommands();
    const BusReply refused = DaemonBus::call("get", "s", {request.toStyledString()});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.errors.find("The request names too many sinks and keys"), std::string::npos)
        << refused.errors;
    EXPECT_TRUE(fakeCommands().empty());
    EXPECT_TRUE(daemon->logged("Corvane::get refused: the request holds 257 sink and key names"))
        << daemon->log();
}

TEST_F(SinksOnTheBus, APluginServesOneSinkOnly) {
    start();
    ASSERT_EQ(updateConfig(R"({"syslog-ng": {"data": {"destination": [{"ip": "10.0.0.9",
        "port": "514", "authmode": 0}]}}})"),
              0);
    const std::string fragment = readFile(SYSLOG_NG_CONF_PATH);
    const Json::Value stored = storedData("syslog-ng");
    // The file name is taken from the stored document, so the registration below names the very
    // plug-in that already serves syslog-ng.
    const std::string plugin = parseJson(readFile(CURRENT_CONFIG_PATH))["configManager"]["sinks"]
                                                                       ["syslog-ng"]["filename"]
                                                                           .asString();
    const BusReply refused = DaemonBus::call("registerHandler", "ss", {"logs2", plugin});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.errors.find("one plug-in serves one sink"), std::string::npos)
        << refused.errors;
    // The address differs from the first one, so if the plug-in took this change after all, the
    // fragment would show it.
    EXPECT_EQ(updateConfig(R"({"logs2": {"data": {"destination": [{"ip": "10.0.0.10",
        "port": "514", "authmode": 0}]}}})"),
              -2);
    EXPECT_EQ(readFile(SYSLOG_NG_CONF_PATH), fragment);
    EXPECT_EQ(storedData("syslog-ng"), stored);
}

TEST_F(SinksOnTheBus, AnAuthorityFullOfControlCharactersIsRefused) {
    start();
    TestPki pki;
    pki.makeKey("ca.key");
    // A genuine certificate, so that the key text is the only unusual part of the change.
    const std::string certificate = pki.selfSigned("ca.pem", "ca.key", "/CN=Bound Test CA");
    // About a megabyte on the bus, as the characters themselves, and six times that in the
    // stored document, which writes each as an escape.
    const std::string change =
        R"({"certificate": {"data": {"authorities": [{"id": "ca", "domain": )"
        R"("CertificateAuthority", "format": "PEM", "certificateValue": )" +
        Json::valueToQuotedString(certificate.c_str()) + R"(, "keyValue": ")" +
        std::string(1040000, '\x01') + R"("}]}}})";
    const std::string before = readFile(CURRENT_CONFIG_PATH);
    const BusReply reply =
        DaemonBus::callDirect(DBUS_SERVICE_NAME.c_str(), "updateConfig", {change});
    ASSERT_TRUE(reply.ok) << reply.errors;
    // The call itself succeeds; the refusal is the status it returns, the single value -2.
    EXPECT_EQ(reply.values, parseJson("[-2]"));
    // Compared as parsed JSON, so only a changed value fails the test and not a different layout
    // of the file.
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), parseJson(before));
}

}  // namespace
