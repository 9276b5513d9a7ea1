// The installed network sink driven through the daemon's registry: the host name file, the
// interface file between "ifdown -a" and "ifup -a", the resolver file, and the live values.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "DaemonStatus.h"
#include "FakeCommands.h"
#include "IConfigSink.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "ReplacedFile.h"
#include "SinkHarness.h"
#include "SinkStatus.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

using zqtest::clearFakeCommands;
using zqtest::clearFakeFailures;
using zqtest::fakeCommands;
using zqtest::FakeFailure;
using zqtest::LogCapture;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::ReplacedFile;
using zqtest::SinkHarness;
using zqtest::writeFile;

const char* const kLogger = "NetworkConfigSink";
// This first line is what the fakes record before the rewrite, so it must differ from "auto lo",
// the first line of a file the sink has written.
const std::string kOldInterfaces = "# old\n";
// The live DNS test reads this server and domain back, so a change here must be made there too.
const std::string kOldResolver = "nameserver 192.0.2.53\nsearch x.example\n";
const std::string kOldHostname = "old-name\n";
const std::string kLoopback = "auto lo\niface lo inet loopback\n\n\n";

const std::string kEth0Static =
    R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true, "revision": "v4",
        "ip": "10.99.0.1", "subnet": "255.255.255.0", "gateway": "10.99.0.254"})";
const std::string kEth0StaticStanza =
    "auto eth0\niface eth0 inet static\n\taddress 10.99.0.1\n\tnetmask 255.255.255.0\n"
    "\tgateway 10.99.0.254\n\n";
// This must equal the interface entry of the factory document, empty texts included, because the
// factory test compares the two.
const std::string kEth0Dhcp =
    R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4",
        "ip": "", "subnet": "", "gateway": ""})";
// With "onBoot" false and an empty gateway, the stanza has neither an "auto" line nor a "gateway"
// line.
const std::string kEth1Static =
    R"({"interface": "eth1", "mode": "static", "enable": true, "onBoot": false, "revision": "v4",
        "ip": "192.168.5.2", "subnet": "255.255.0.0", "gateway": ""})";
const std::string kEth1StaticStanza =
    "iface eth1 inet static\n\taddress 192.168.5.2\n\tnetmask 255.255.0.0\n\n";

// The lines the recording fakes write for one change: each names the first line of the
// interface file as it found it, so the log shows what ran before and after the rewrite.
const std::vector<std::string> kAroundRewrite = {"ifdown -a [# old]", "ifup -a [auto lo]"};

// ifdown and ifup as the sandbox records them, but each takes a moment and notes the
// interface file's first line: a handler that did not wait for them, or ran them around
// another change's, shows in the record.
const char* const kSlowFake = R"sh(#!/bin/sh
name=$(basename "$0")
sleep 0.1
echo "$name $* [$(head -n 1 /etc/network/interfaces 2>/dev/null)]" >> /run/fake-commands.log
if [ -f "/run/fake-fail/$name" ]; then exit "$(cat "/run/fake-fail/$name")"; fi
exit 0
)sh";

// Builds a change that holds only the "networks" key. The entries are pasted in as they are, so
// each must be valid JSON; the separator is put before each entry but the first, and an empty list
// gives {"networks": []}.
std::string networks(const std::vector<std::string>& entries) {
    std::string text = R"({"networks": [)";
    for (size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
    return text + "]}";
}

// Builds the sink's complete stored data, unlike networks(), which builds a change. The host name
// matches kOldHostname, and DNS starts out in mode "dhcp" unless the caller passes its own
// settings.
std::string stored(const std::vector<std::string>& entries, const std::string& dns =
                       R"({"servers": [], "search": [], "mode": "dhcp"})") {
    std::string text = R"({"hostname": "old-name", "networks": [)";
    for (size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
    return text + R"(], "systemDns": )" + dns + "}";
}

// EXPECT is used because gtest's ASSERT macros need a function that returns void. After a failed
// load the test is marked as failed but still gets the document as it then stands.
Json::Value factoryDocument() {
    Json::Value document;
    std::string errors;
    EXPECT_EQ(ConfigDocument::load(DEFAULT_CONFIG_PATH, document, errors),
              ConfigDocument::LoadResult::Loaded);
    return document;
}

// Gives the MAC address in the form the sink puts into a built host name: "aa:bb:cc:dd:ee:ff" and
// its line break become "aabbccddeeff".
std::string eth0Mac() {
    std::string mac = readFile("/sys/class/net/eth0/address");
    mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
    mac.erase(std::remove(mac.begin(), mac.end(), '\n'), mac.end());
    return mac;
}

// Each test starts from the three old files, a stored document without interfaces and an empty
// command record; it then sends changes through the harness and compares files, commands and
// stored data. The tests write to real system paths and replace system programs, so they belong in
// the sandbox only.
class NetworkSink : public testing::Test {
protected:
    // The slow fakes are put in place once and stay for the whole suite. They are held by pointer
    // in a static list, so they outlive the single tests.
    static void SetUpTestSuite() {
        for (const char* fake : {"/usr/sbin/ifdown", "/usr/sbin/ifup"})
            slowFakes.push_back(std::make_unique<ReplacedFile>(fake, kSlowFake));
    }
    // Without this the replacements would last until the static list is destroyed at program exit.
    static void TearDownTestSuite() { slowFakes.clear(); }

    void SetUp() override {
        // One test removes this folder altogether, so it has to be made again before the interface
        // file can be written.
        std::filesystem::create_directories("/etc/network");
        writeFile(INTERFACES_FILE, kOldInterfaces);
        writeFile(RESOLV_CONF_FILE, kOldResolver);
        writeFile(HOSTNAME_FILE, kOldHostname);
        sink = std::make_unique<SinkHarness>("network", "libdrossa.so");
        // An empty interface list makes the first interface of a change count as "added" and not
        // as "updated".
        sink->setStored(stored({}));
        clearFakeFailures();
        // The record is cleared last, so a command run while the sink was loaded or given its data
        // cannot count as part of a test.
        clearFakeCommands();
    }
    void TearDown() override {
        // The sink goes before the failure settings do, and a new one is made for the next test,
        // so no sink state carries over.
        sink.reset();
        clearFakeFailures();
    }

    // Nothing on the system and nothing in the stored document changed.
    void expectUntouched(const Json::Value& before) {
        EXPECT_EQ(readFile(INTERFACES_FILE), kOldInterfaces);
        EXPECT_EQ(readFile(RESOLV_CONF_FILE), kOldResolver);
        EXPECT_EQ(readFile(HOSTNAME_FILE), kOldHostname);
        // An empty record shows that a refusal came before "ifdown -a", so the interfaces were
        // never taken down for a value that was then rejected.
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
        // The caller must take this copy before it sends the change.
        EXPECT_EQ(sink->stored(), before);
    }

    static std::vector<std::unique_ptr<ReplacedFile>> slowFakes;
    std::unique_ptr<SinkHarness> sink;
};

std::vector<std::unique_ptr<ReplacedFile>> NetworkSink::slowFakes;

// The fakes sleep 0.1 seconds before they write their line. Both lines can be in the record when
// change() returns only if the sink waited for each command.
TEST_F(NetworkSink, AnInterfaceIsWrittenBetweenIfdownAndIfupAndBothAreAwaited) {
    LogCapture log(kLogger);
    EXPECT_EQ(sink->change(networks({kEth0Static})), UpdateStatus::Applied);
    EXPECT_EQ(readFile(INTERFACES_FILE), kLoopback + kEth0StaticStanza);
    // ifdown saw "# old" and ifup saw "auto lo", which places the rewrite between the two.
    EXPECT_EQ(fakeCommands(), kAroundRewrite);
    EXPECT_EQ(sink->stored()["networks"], parseJson("[" + kEth0Static + "]"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "eth0 added."));
    // The current configuration on disk already equals the document in memory when change()
    // returns.
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), sink->document().toStyledString());
}

// The steps build on each other: the stored list carries over from one to the next, so their order
// matters. A change names only some interfaces; the others keep their stored entries, and the file
// is written anew from the whole list.
TEST_F(NetworkSink, ATableOfInterfaceChanges) {
    struct Step {
        std::string change;
        std::string file;
        std::string storedList;
        std::vector<std::string> logged;
    };
    sink->setStored(stored({kEth0Dhcp, kEth1Static}));
    // This differs from kEth1Static only in "enable". Switching an interface off keeps its entry
    // in the stored data but leaves its stanza out of the file.
    const std::string eth1Off =
        R"({"interface": "eth1", "mode": "static", "enable": false, "onBoot": false,
            "revision": "v4", "ip": "192.168.5.2", "subnet": "255.255.0.0", "gateway": ""})";
    const std::string eth0NoGateway =
        R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true,
            "revision": "v4", "ip": "10.99.0.1", "subnet": "255.255.255.0", "gateway": ""})";
    const std::string eth0V6 =
        R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": false,
            "revision": "v6", "ip": "2001:db8::5", "subnet": "64", "gateway": "2001:db8::1"})";
    // The address keys are missing on purpose: the entry is expected to be stored as sent, with no
    // empty texts added.
    const std::string eth2Dhcp =
        R"({"interface": "eth2", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4"})";
    // Entries are matched by interface name and keep their place. The last step names eth2 before
    // eth1, yet eth1 is updated in second place and eth2 is added at the end, in the stored list
    // as well as in the file.
    const std::vector<Step> steps = {
        {networks({kEth0Static}), kLoopback + kEth0StaticStanza + kEth1StaticStanza,
         "[" + kEth0Static + ", " + kEth1Static + "]", {"eth0 updated.", "No changes to eth1"}},
        {networks({eth1Off}), kLoopback + kEth0StaticStanza,
         "[" + kEth0Static + ", " + eth1Off + "]",
         {"No changes to eth0", "Omitting writing to file for static interface eth1",
          "eth1 updated."}},
        {networks({eth0NoGateway}),
         kLoopback + "auto eth0\niface eth0 inet static\n\taddress 10.99.0.1\n"
                     "\tnetmask 255.255.255.0\n\n",
         "[" + eth0NoGateway + ", " + eth1Off + "]", {"eth0 updated."}},
        {networks({eth0V6}),
         kLoopback + "iface eth0 inet6 static\n\taddress 2001:db8::5\n\tnetmask 64\n"
                     "\tgateway 2001:db8::1\n\n",
         "[" + eth0V6 + ", " + eth1Off + "]", {"eth0 updated."}},
        {networks({eth2Dhcp, kEth1Static}),
         kLoopback + "iface eth0 inet6 static\n\taddress 2001:db8::5\n\tnetmask 64\n"
                     "\tgateway 2001:db8::1\n\n" + kEth1StaticStanza +
             "auto eth2\niface eth2 inet dhcp\n\n",
         "[" + eth0V6 + ", " + kEth1Static + ", " + eth2Dhcp + "]",
         {"No changes to eth0", "eth1 updated.", "eth2 added."}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        // The old text is put back so that each step can expect the same record; otherwise ifdown
        // would find the "auto lo" of the step before.
        writeFile(INTERFACES_FILE, kOldInterfaces);
        clearFakeCommands();
        LogCapture log(kLogger);
        EXPECT_EQ(sink->change(step.change), UpdateStatus::Applied);
        EXPECT_EQ(readFile(INTERFACES_FILE), step.file);
        EXPECT_EQ(fakeCommands(), kAroundRewrite);
        EXPECT_EQ(sink->stored()["networks"], parseJson(step.storedList));
        for (const std::string& text : step.logged)
            EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, text)) << text;
    }
}

TEST_F(NetworkSink, TheFactoryDataAndWhatIsStoredLaterPassThePushAtStartUp) {
    // The daemon hands the stored data back to the sink, through its schema, when it
    // starts from a new document: what the sink stores must always pass again.
    const Json::Value factory = *ConfigDocument::sinkData(factoryDocument(), "network");
    // The factory data is pinned in full, and the test stops here if it differs, because the files
    // expected below follow from it.
    ASSERT_EQ(factory, parseJson(R"({"hostname": "", "networks": [)" + kEth0Dhcp +
                                          R"(], "systemDns": {"servers": [], "search": [], "mode": "dhcp"}})"));
    // Nothing is stored yet, as with a new document.
    sink->setStored("{}");
    EXPECT_EQ(sink->change(factory.toStyledString()), UpdateStatus::Applied);
    // The factory host name is empty, so the sink builds one from the MAC address of eth0.
    EXPECT_EQ(readFile(HOSTNAME_FILE), "device-" + eth0Mac() + "\n");
    EXPECT_EQ(readFile(INTERFACES_FILE), kLoopback + "auto eth0\niface eth0 inet dhcp\n\n");
    // The factory DNS settings have mode "dhcp", so the resolver file is left to DHCP.
    EXPECT_EQ(readFile(RESOLV_CONF_FILE), kOldResolver);
    EXPECT_EQ(fakeCommands(), kAroundRewrite);

    // Both interfaces must be static before the DNS change below, or its servers would be stored
    // without being written.
    ASSERT_EQ(sink->change(networks({kEth0Static, kEth1Static})), UpdateStatus::Applied);
    ASSERT_EQ(sink->change(R"({"systemDns": {"servers": ["10.0.0.1"], "search": ["a.example"]}})"),
              UpdateStatus::Applied);
    // From here on "stored" is this copy of the data and hides the helper function of the same
    // name.
    const Json::Value stored = sink->stored();
    // With the old text back in place, the check below shows that the interface file is written
    // even when the data equals what is already stored.
    writeFile(INTERFACES_FILE, kOldInterfaces);
    EXPECT_EQ(sink->change(stored.toStyledString()), UpdateStatus::Applied);
    EXPECT_EQ(sink->stored(), stored);
    EXPECT_EQ(readFile(INTERFACES_FILE),
              kLoopback + kEth0StaticStanza + kEth1StaticStanza);
    EXPECT_EQ(readFile(RESOLV_CONF_FILE), "search a.example \nnameserver 10.0.0.1\n");
}

// These changes go through the schema as installed; the test after this one sends similar values
// with the schema emptied.
TEST_F(NetworkSink, RefusedValuesLeaveFilesCommandsAndStoredDataAlone) {
    const std::vector<std::string> refused = {
        networks({R"({"interface": "eth0\nauto evil", "mode": "dhcp", "enable": true, "onBoot": true})"}),
        networks({R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true,
                      "ip": "10.99.0.1\n\tup reboot", "subnet": "255.255.255.0"})"}),
        networks({R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true,
                      "ip": "10.99.0.1", "subnet": "255.0.255.0"})"}),
        networks({R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true,
                      "ip": "10.99.0.1", "subnet": "255.255.255.0", "gateway": "bad"})"}),
        networks({R"({"interface": "eth0", "mode": "ppp", "enable": true, "onBoot": true})"}),
        networks({kEth0Static, R"({"interface": "eth1", "mode": "static", "enable": true,
                                   "onBoot": true, "ip": "300.1.1.1", "subnet": "255.0.0.0"})"}),
        R"({"networks": []})",
        R"({"hostname": "bad host"})",
        R"({"hostname": "bad\nhost"})",
        R"({"hostname": "bad_host"})",
        R"({"systemDns": {"servers": ["10.0.0.1\nnameserver 6.6.6.6"], "search": []}})",
        R"({"systemDns": {"servers": [], "search": ["ex ample"]}})",
    };
    const Json::Value before = sink->stored();
    for (const std::string& change : refused) {
        SCOPED_TRACE(change);
        // PartlyApplied is the answer even though the only key in the change was refused.
        EXPECT_EQ(sink->change(change), UpdateStatus::PartlyApplied);
        expectUntouched(before);
    }
}

TEST_F(NetworkSink, WithAnEditedSchemaTheSinkStillRefusesWhatCannotGoIntoItsFiles) {
    // An empty JSON schema accepts any value, so from here to the end of the test only the sink's
    // own checks stand between a change and the files.
    ReplacedFile schema(NET_SCHEMA_PATH, "{}");
    const Json::Value before = sink->stored();
    struct Case {
        std::string change;
        std::string logged;
    };
    // Each bad value carries a line break that would add a line to a system file, or has the wrong
    // JSON type. An object in place of the interface array gives the same message as an empty
    // array.
    const std::vector<Case> cases = {
        {networks({R"({"interface": "eth0", "mode": "static", "ip": "10.99.0.1\n\tup reboot",
                       "subnet": "255.255.255.0"})"}),
         "Interfaces refused: the address is not an IPv4 address."},
        {networks({R"({"interface": "eth0\nauto evil", "mode": "dhcp"})"}),
         "Interfaces refused: the interface name is not a network interface name."},
        {networks({R"({"interface": "eth0", "mode": "static", "ip": "10.99.0.1",
                       "subnet": "255.255.255.0", "gateway": "10.99.0.254\n\tup reboot"})"}),
         "Interfaces refused: the gateway is not an IPv4 address."},
        {R"({"networks": []})", "Interfaces invalid format."},
        {R"({"networks": {"interface": "eth0"}})", "Interfaces invalid format."},
        {R"({"hostname": "a\nb"})",
         "Hostname refused: it is not a host name of letters, digits and '-'."},
        {R"({"hostname": ["a"]})", "Hostname refused: it is not a text."},
        {R"({"systemDns": {"servers": ["10.0.0.1\nnameserver 6.6.6.6"]}})",
         "NetworkConfigSink::dns DNS settings refused: a server is not an IPv4 or IPv6 address."},
        {R"({"systemDns": {"search": ["a.example\nnameserver 6.6.6.6"]}})",
         "NetworkConfigSink::dns DNS settings refused: a search domain is not a domain name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        LogCapture log(kLogger);
        sink->change(c.change);
        expectUntouched(before);
        // The log names the value at fault, so each case proves that its own check refused it and
        // not some other one.
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, c.logged));
    }
}

TEST_F(NetworkSink, AnEntryOfUnknownModeIsSkippedAndTheOthersApplied) {
    // The installed schema refuses the mode "ppp" together with the whole change, so it is emptied
    // here to let the entries reach the sink.
    ReplacedFile schema(NET_SCHEMA_PATH, "{}");
    LogCapture log(kLogger);
    // The first entry has an unknown mode and the second has none. Both are passed over, unlike a
    // bad address, which refuses the whole list.
    EXPECT_EQ(sink->change(networks({R"({"interface": "eth1", "mode": "ppp"})",
                                     R"({"interface": "eth2"})", kEth0Static})),
              UpdateStatus::Applied);
    EXPECT_EQ(readFile(INTERFACES_FILE), kLoopback + kEth0StaticStanza);
    // The skipped entries are not stored either, so they cannot come back when the stored data is
    // applied again.
    EXPECT_EQ(sink->stored()["networks"], parseJson("[" + kEth0Static + "]"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO,
                                     "Unfamiliar network mode. Please specify [static/dhcp]"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Interface not recognized."));
}

TEST_F(NetworkSink, AValueWithAnEmbeddedNulNeverReachesTheFiles) {
    // The schema's patterns stop at a NUL; the sink's own checks do not.
    const Json::Value before = sink->stored();
    sink->change(networks({R"({"interface": "eth0", "mode": "static", "enable": true,
                               "onBoot": true, "revision": "v4",
                               "ip": "10.99.0.1\u0000\n\tup reboot", "subnet": "255.255.255.0"})"}));
    sink->change(R"({"hostname": "cam\u0000\nevil"})");
    sink->change(R"({"systemDns": {"servers": ["10.0.0.1\u0000\nnameserver 6.6.6.6"],
                                   "search": []}})");
    // One check covers all three changes, as each touches a different file and none may leave a
    // trace.
    expectUntouched(before);
}

TEST_F(NetworkSink, TheHostNameFile) {
    EXPECT_EQ(sink->change(R"({"hostname": "camera-1"})"), UpdateStatus::Applied);
    EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-1\n");
    EXPECT_EQ(sink->stored()["hostname"], Json::Value("camera-1"));

    const std::string mac = eth0Mac();
    // An empty MAC address would reduce the expected name below to "device-", so its 12 hex digits
    // are checked first.
    ASSERT_EQ(mac.size(), 12u);
    LogCapture log(kLogger);
    EXPECT_EQ(sink->change(R"({"hostname": ""})"), UpdateStatus::Applied);
    EXPECT_EQ(readFile(HOSTNAME_FILE), "device-" + mac + "\n");
    // The built name is stored in place of the empty text that was sent, so later reads give the
    // name that is in the file.
    EXPECT_EQ(sink->stored()["hostname"], Json::Value("device-" + mac));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO,
                                     "No Hostname configured. Getting hostname from mac-address"));
    // A new host name does not take the interfaces down and up.
    EXPECT_TRUE(fakeCommands().empty());
}

TEST_F(NetworkSink, NoHostNameIsMadeWithoutAMacAddress) {
    // Under another name the interface can no longer be found as eth0, so its MAC address is
    // missing. The link is taken down first because the kernel may refuse to rename an interface
    // that is up.
    ASSERT_EQ(CommandRunner::runFixed("ip link set eth0 down && ip link set eth0 name ethz"), 0);
    const Json::Value before = sink->stored();
    LogCapture log(kLogger);
    sink->change(R"({"hostname": ""})");
    // eth0 gets its name back before the results are checked, since other tests need its MAC
    // address and its IPv4 address.
    ASSERT_EQ(CommandRunner::runFixed("ip link set ethz name eth0 && ip link set eth0 up"), 0);
    expectUntouched(before);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                     "No host name could be built: eth0 has no MAC address."));
}

TEST_F(NetworkSink, StaticDnsIsWrittenWhenEveryEnabledInterfaceIsStatic) {
    // eth1 uses DHCP but is disabled, so it does not count and DNS still belongs to the user.
    sink->setStored(stored({kEth0Static, R"({"interface": "eth1", "mode": "dhcp",
                                              "enable": false, "onBoot": false})"}));
    EXPECT_EQ(sink->change(R"({"systemDns": {"servers": ["10.0.0.1", "10.0.0.2"],
                                             "search": ["a.example"], "mode": "static"}})"),
              UpdateStatus::Applied);
    EXPECT_EQ(readFile(RESOLV_CONF_FILE),
              "search a.example \nnameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    EXPECT_EQ(sink->stored()["systemDns"],
              parseJson(R"({"servers": ["10.0.0.1", "10.0.0.2"],
                                     "search": ["a.example"], "mode": "static"})"));
}

// The servers and search domains sent by the user are stored in both cases, but the "static" mode
// sent with them is replaced: by "dhcp" when an enabled interface uses DHCP, and by an empty text
// when no interface is enabled.
TEST_F(NetworkSink, TheUsersDnsIsKeptButNotWrittenWhileAnotherSourceOwnsDns) {
    struct Case {
        std::string interfaces;
        std::string mode;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {kEth0Dhcp, "dhcp",
         "NetworkConfigSink::dns At least one interface is set to dhcp mode. Resolv.conf file "
         "not modified"},
        {R"({"interface": "eth0", "mode": "static", "enable": false, "onBoot": true,
             "ip": "10.99.0.1", "subnet": "255.255.255.0"})",
         "", "NetworkConfigSink::dns No interfaces configured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaces);
        sink->setStored(stored({c.interfaces}));
        LogCapture log(kLogger);
        EXPECT_EQ(sink->change(R"({"systemDns": {"servers": ["10.0.0.1"],
                                                 "search": ["a.example"], "mode": "static"}})"),
                  UpdateStatus::Applied);
        EXPECT_EQ(readFile(RESOLV_CONF_FILE), kOldResolver);
        Json::Value expected = parseJson(R"({"servers": ["10.0.0.1"], "search": ["a.example"]})");
        expected["mode"] = c.mode;
        EXPECT_EQ(sink->stored()["systemDns"], expected);
        // DHCP owning DNS is a normal state and logged as information; having no enabled interface
        // is logged as a warning.
        EXPECT_TRUE(LogCapture::contains(c.mode.empty() ? ZQ_LOG_WARN : ZQ_LOG_INFO, c.logged));
    }
}

// A change of the interfaces alone leaves the DNS settings and the resolver file as they
// were, even when every interface becomes static; the stored data applied again (as the
// daemon does after a cut or with a start file) then changes neither.
TEST_F(NetworkSink, TheStoredDnsAppliedAgainChangesNothing) {
    sink->setStored(stored({kEth0Dhcp}));
    ASSERT_EQ(sink->change(networks({kEth0Static})), UpdateStatus::Applied);
    const Json::Value data = sink->stored();
    // The mode is stored with the DNS settings and is not worked out again when only the
    // interfaces change, so it stays "dhcp" although eth0 is now static.
    EXPECT_EQ(data["systemDns"]["mode"], Json::Value("dhcp"));
    EXPECT_EQ(readFile(RESOLV_CONF_FILE), kOldResolver);
    // The data sent back carries mode "dhcp", and that alone keeps the resolver file as it is.
    // Were the mode ignored, the empty lists would be written over the old servers now that every
    // interface is static.
    EXPECT_EQ(sink->change(data.toStyledString()), UpdateStatus::Applied);
    EXPECT_EQ(sink->stored(), data);
    EXPECT_EQ(readFile(RESOLV_CONF_FILE), kOldResolver);
}

// The stored eth0 uses DHCP and becomes static in the same change that sets the servers. With DNS
// handled first, the sink would still see DHCP and leave the resolver file alone, so the new file
// contents prove the order, whatever the order in the JSON text.
TEST_F(NetworkSink, OneChangeAppliesTheInterfacesBeforeTheDns) {
    sink->setStored(stored({kEth0Dhcp}));
    EXPECT_EQ(sink->change(R"({"systemDns": {"servers": ["10.0.0.9"], "search": [], "mode": "static"},
                               "networks": [)" + kEth0Static + "]}"),
              UpdateStatus::Applied);
    EXPECT_EQ(readFile(RESOLV_CONF_FILE), "nameserver 10.0.0.9\n");
    EXPECT_EQ(readFile(INTERFACES_FILE), kLoopback + kEth0StaticStanza);
    EXPECT_EQ(sink->stored()["systemDns"]["mode"], Json::Value("static"));
}

TEST_F(NetworkSink, LiveDnsValues) {
    struct Case {
        std::string interfaces;
        std::string expected;
    };
    const std::string userDns = R"({"servers": ["10.0.0.1"], "search": ["a.example"], "mode": "static"})";
    // The stored DNS settings are the same in every case; only the interfaces decide whether the
    // resolver file, the stored settings or empty values are returned.
    const std::vector<Case> cases = {
        // DHCP owns DNS: what the resolver file holds, only the servers it names.
        {kEth0Dhcp, R"({"servers": ["192.0.2.53"], "search": ["x.example"], "mode": "dhcp"})"},
        {kEth0Static, userDns},
        {R"({"interface": "eth0", "mode": "dhcp", "enable": false, "onBoot": true})",
         R"({"servers": [], "search": [], "mode": ""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaces);
        sink->setStored(stored({c.interfaces}, userDns));
        const Json::Value before = sink->document();
        Json::Value out;
        EXPECT_EQ(sink->vGet("systemDns", out), SinkStatus::Success);
        EXPECT_EQ(out, parseJson(c.expected));
        // Asking for live values fills "out" only; the document must not take over the servers
        // read from the file.
        EXPECT_EQ(sink->document(), before);
    }
}

TEST_F(NetworkSink, LiveInterfaceValuesNeverChangeTheStoredData) {
    // The gateway comes from the routing table, so a default route through eth0 has to exist while
    // the values are read.
    ASSERT_EQ(CommandRunner::runFixed("ip route replace default via 10.99.0.254 dev eth0"), 0);
    // eth1 has no IPv4 address on the system, so its stored values are expected back unchanged.
    const std::string eth1Dhcp =
        R"({"interface": "eth1", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4",
            "ip": "10.1.1.1", "subnet": "255.0.0.0", "gateway": "10.1.1.254"})";
    // A static entry is returned as stored, without a look at the system.
    const std::string eth2Static =
        R"({"interface": "eth2", "mode": "static", "enable": true, "onBoot": true, "revision": "v4",
            "ip": "10.2.2.2", "subnet": "255.255.0.0", "gateway": ""})";
    sink->setStored(stored({kEth0Dhcp, eth1Dhcp, eth2Static}));
    const Json::Value before = sink->document();
    LogCapture log(kLogger);
    Json::Value out;
    EXPECT_EQ(sink->vGet("networks", out), SinkStatus::Success);
    // The route is removed before the results are compared, which also sets up the last query of
    // this test.
    CommandRunner::runFixed("ip route del default");

    // Only the address, mask and gateway of the DHCP interface are replaced by live values; its
    // other keys stay as stored.
    Json::Value eth0 = parseJson(kEth0Dhcp);
    eth0["ip"] = "10.99.0.1";
    eth0["subnet"] = "255.255.255.0";
    eth0["gateway"] = "10.99.0.254";
    Json::Value expected(Json::arrayValue);
    expected.append(eth0);
    expected.append(parseJson(eth1Dhcp));  // no IPv4 address: as stored
    expected.append(parseJson(eth2Static));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(sink->document(), before);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Getting Network Settings"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Getting Gateway Setting"));

    // Without a default route the gateway is empty.
    EXPECT_EQ(sink->vGet("networks", out), SinkStatus::Success);
    EXPECT_EQ(out[0]["gateway"], Json::Value(""));
    // Live values exist for the interfaces and for DNS, but the host name is not a key that vGet()
    // knows.
    EXPECT_EQ(sink->vGet("hostname", out), SinkStatus::UnknownKey);
}

TEST_F(NetworkSink, AnUnwritableInterfaceFileBringsTheOldConfigurationUpAgain) {
    // Without the folder the sink cannot create its file, and the fakes find no first line to
    // record, hence the empty brackets below.
    std::filesystem::remove_all("/etc/network");
    const Json::Value before = sink->stored();
    LogCapture log(kLogger);
    LogCapture base("BaseConfigSinkLogger");
    EXPECT_EQ(sink->change(networks({kEth0Static})), UpdateStatus::PartlyApplied);
    // "ifup -a" runs although the write failed; if the sink returned early, the interfaces would
    // stay down after "ifdown -a".
    EXPECT_EQ(fakeCommands(), (std::vector<std::string>{"ifdown -a []", "ifup -a []"}));
    // The stored data follows the file: an entry that was not written is not stored.
    EXPECT_EQ(sink->stored(), before);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Failure to open interfaces file."));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Something went wrong for this key: networks"));
}

TEST_F(NetworkSink, AHostNameOrResolverFileThatCannotBeWrittenLeavesTheStoredDataAlone) {
    // eth0 is static so that the DNS change gets as far as opening the resolver file; under DHCP
    // the write would be left out.
    sink->setStored(stored({kEth0Static}));
    const Json::Value before = sink->stored();
    struct Case {
        std::string file;
        std::string change;
        int level;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {HOSTNAME_FILE, R"({"hostname": "camera-1"})", ZQ_LOG_INFO,
         "Failure to open hostname file. "},
        {RESOLV_CONF_FILE, R"({"systemDns": {"servers": ["10.0.0.1"], "search": []}})",
         ZQ_LOG_ERROR, "NetworkConfigSink::writeDns Failure to open resolv.conf file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        std::filesystem::remove(c.file);
        // A folder in the file's place makes opening it for writing fail even for root, whom file
        // permissions would not stop.
        std::filesystem::create_directory(c.file);
        LogCapture log(kLogger);
        sink->change(c.change);
        // The folder goes away again at once, so that SetUp() can write a plain file at this path
        // for the next test.
        std::filesystem::remove(c.file);
        EXPECT_EQ(sink->stored(), before);
        EXPECT_TRUE(LogCapture::contains(c.level, c.logged));
    }
}

TEST_F(NetworkSink, AFailingIfupIsLoggedAndTheChangeKept) {
    // The fake writes its line before it exits with this status, so the failed ifup still shows in
    // the record.
    const FakeFailure failing("ifup", 1);
    LogCapture log(kLogger);
    // Once the file is written the change counts as applied: a failing ifup neither undoes the
    // file nor alters the status.
    EXPECT_EQ(sink->change(networks({kEth0Static})), UpdateStatus::Applied);
    EXPECT_EQ(fakeCommands(), kAroundRewrite);
    EXPECT_EQ(readFile(INTERFACES_FILE), kLoopback + kEth0StaticStanza);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                     "Bringing the interfaces up did not succeed for all of them."));
}

TEST_F(NetworkSink, ChangesOfTheInterfaceListNeverOverlap) {
    // Two separate sink objects are used, so a lock kept inside one object would not be enough to
    // pass.
    std::vector<std::shared_ptr<IConfigSink>> sinks = {SinkHarness::create("libdrossa.so"),
                                                       SinkHarness::create("libdrossa.so")};
    for (const auto& each : sinks) {
        ASSERT_NE(each, nullptr);
        each->initialize();
    }
    std::vector<std::thread> changes;
    for (size_t i = 0; i < sinks.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads start. The
        // list is captured by reference and outlives the threads, as they are joined below.
        changes.emplace_back([&sinks, i] {
            // Each thread parses its own change and data, so the two share no JSON value.
            Json::Value change = parseJson(networks({kEth0Static}));
            Json::Value data = parseJson(stored({}));
            sinks[i]->processConfig(change, data);
        });
    }
    for (std::thread& change : changes) change.join();
    // The second ifdown already finds "auto lo", so it ran after the first rewrite. Overlapping
    // changes would show as two ifdown lines in a row, which the delay in the fakes makes likely.
    EXPECT_EQ(fakeCommands(),
              (std::vector<std::string>{"ifdown -a [# old]", "ifup -a [auto lo]",
                                        "ifdown -a [auto lo]", "ifup -a [auto lo]"}));
}

TEST_F(NetworkSink, ResetLeavesTheSystemAsItIs) {
    EXPECT_EQ(sink->reset(), RegistryStatus::Done);
    // The functions below are called on a sink of its own, without the registry in between; both
    // answer Omitted because the sink has nothing to do for them.
    const auto own = SinkHarness::create("libdrossa.so");
    EXPECT_EQ(own->resetConfig(), SinkStatus::Omitted);
    Json::Value data = sink->stored();
    EXPECT_EQ(own->exportConfig(data), SinkStatus::Omitted);
    expectUntouched(sink->stored());
}

TEST_F(NetworkSink, LoadingPreparesTheNetworkFolderOfTheDataPartition) {
    // This is checked before another sink is created here, so the folder must come from a sink
    // that was loaded earlier, at the latest in SetUp().
    EXPECT_TRUE(std::filesystem::exists(DATA_DIR + "/etc/network"));
    const auto own = SinkHarness::create("libdrossa.so");
    EXPECT_STREQ(own->getName(), "NetworkConfigSink");
    EXPECT_STREQ(own->getVersion(), "1");
    EXPECT_EQ(own->getSchemaPath(), NET_SCHEMA_PATH);
    EXPECT_EQ(own->preInitialize(), SinkStatus::Success);
}

}  // namespace
