// The time-service object against the fake daemon: the one command entry each operation
// sends, and the refusals, which send nothing.

#include <dbus-c++/dbus.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CfgStatus.h"
#include "FakeServiceTest.h"
#include "NTPCfg.h"

using quessatest::compact;
using quessatest::parsed;

namespace {

// What the time sink stores: a key, one time server, the own server on, one deny rule and
// one allow rule.
const char* const kStored = R"({"ntp": {
    "keys": [{"operation": "add", "seq": "3", "encryption": "MD5", "passwd": "secret"}],
    "server": [
        {"msgid": "ntpclient", "operation": "add", "host": "pool.example", "keyseq": "3"},
        {"msgid": "ntpserver", "operation": "enable"},
        {"msgid": "ntpserver", "operation": "add", "access": "deny", "host": "10.0.0.0/8"},
        {"msgid": "ntpserver", "operation": "add", "access": "allow", "host": "192.168.1.0/24"}]}})";

// Gives each test an NTPCfg whose daemon already holds kStored. The tests call one operation and
// then compare the entry that reached the daemon, so the request record has to be empty when the
// operation starts.
class NTPCfgTest : public quessatest::FakeServiceTest {
protected:
    NTPCfgTest() : FakeServiceTest({"NTPCfgFAPI", "BaseCfgAPI"}) {}
    void SetUp() override {
        FakeServiceTest::SetUp();
        // The document is in place before the object is made, so the object starts from kStored
        // and not from an empty configuration.
        fake->setDocument(parsed(kStored));
        ntp.reset(new NTPCfg(api));
        // Forgets whatever making the object sent, because later checks count requests exactly,
        // such as the single get of a status query.
        fake->clearRequests();
    }
    /// The entry of the one change, which must replace `key`.
    std::string sentEntry(const char* key) {
        // For a change such as {"ntp":{"data":{"server":[{...}]}}} and the key "server" this
        // returns the inner object as compact text with its members in alphabetical order. The
        // value is const, so looking up a missing member yields null and adds nothing; a wrong
        // change therefore fails the two expectations instead of being altered by them.
        const Json::Value change = parsed(onlyChange());
        const Json::Value& data = change["ntp"]["data"];
        EXPECT_EQ(data.getMemberNames(), std::vector<std::string>{key});
        EXPECT_EQ(data[key].size(), 1u);
        return compact(data[key][0]);
    }
    std::unique_ptr<NTPCfg> ntp;
};

TEST_F(NTPCfgTest, ListsOfTheStoredEntries) {
    EXPECT_EQ(ntp->getServerList(), std::vector<std::string>{"pool.example"});
    EXPECT_EQ(ntp->getAllowServerList(), std::vector<std::string>{"192.168.1.0/24"});
    EXPECT_EQ(ntp->getDenyServerList(), std::vector<std::string>{"10.0.0.0/8"});
    // The lists come from the object's own copy, so the new document counts only after refresh.
    fake->setDocument(parsed(R"({"ntp": {"keys": [], "server": []}})"));
    ntp->refresh();
    EXPECT_TRUE(ntp->getServerList().empty());
    EXPECT_TRUE(log.has("<NTPCfg FAPI> No servers installed"));
    // An object made without the bus client has no entries to list and gives an empty list instead
    // of failing.
    EXPECT_TRUE(NTPCfg().getServerList().empty());
}

TEST_F(NTPCfgTest, KeyEntries) {
    // Forty hex digits are the length of a SHA1 digest in hex. A key text of this form is sent
    // with "display":"HEX".
    const std::string hex(40, 'a');
    EXPECT_EQ(ntp->addKeys("5", hex, NTPCfg::ENCRYPTION_SHA1), CfgStatus::OK);
    EXPECT_EQ(sentEntry("keys"),
              R"({"display":"HEX","encryption":"SHA1","operation":"add","passwd":")" + hex +
                  R"(","seq":"5"})");
    // One character less or more than 40 makes the text an ordinary password, so the entry has no
    // "display" member even though each character is a hex digit.
    for (size_t length : {39u, 41u}) {
        fake->clearRequests();
        ntp->addKeys("6", std::string(length, 'b'), NTPCfg::ENCRYPTION_MD5);
        EXPECT_EQ(parsed(sentEntry("keys")).isMember("display"), false) << length;
    }
    fake->clearRequests();
    // ENCRYPTION_NONE still sends the "encryption" member, as an empty string.
    ntp->addKeys("7", "plain", NTPCfg::ENCRYPTION_NONE);
    EXPECT_EQ(sentEntry("keys"),
              R"({"encryption":"","operation":"add","passwd":"plain","seq":"7"})");
    fake->clearRequests();
    EXPECT_EQ(ntp->deleteKeys("3"), CfgStatus::OK);
    // A delete entry carries a fixed filler text as its password, so the caller needs to know only
    // the key's number.
    EXPECT_EQ(sentEntry("keys"), R"({"operation":"delete","passwd":"deletedkeyfiller","seq":"3"})");
}

TEST_F(NTPCfgTest, ServerEntries) {
    // With both key arguments empty the entry has no "keyseq" member at all.
    EXPECT_EQ(ntp->addServer("time.example", "", "", NTPCfg::ENCRYPTION_NONE), CfgStatus::OK);
    EXPECT_EQ(sentEntry("server"), R"({"host":"time.example","msgid":"ntpclient","operation":"add"})");
    fake->clearRequests();
    // A key number without key text refers to a key that is already stored. Number 3 is in
    // kStored, so only the server entry is sent; an unknown number is refused, as the table of
    // refusals shows with 4.
    EXPECT_EQ(ntp->addServer("10.1.1.1", "3", "", NTPCfg::ENCRYPTION_NONE), CfgStatus::OK)
        << "key 3 is held by the device";
    EXPECT_EQ(parsed(sentEntry("server"))["keyseq"].asString(), "3");
    fake->clearRequests();
    EXPECT_EQ(ntp->enableServer(false), CfgStatus::OK);
    EXPECT_EQ(sentEntry("server"), R"({"msgid":"ntpserver","operation":"disable"})");
}

// A key number together with key text makes two separate changes. The order matters: the server
// entry names key 9, so the key has to reach the daemon before the server that uses it.
TEST_F(NTPCfgTest, ServerWithANewKeySendsTheKeyFirst) {
    EXPECT_EQ(ntp->addServer("time.example", "9", "k9", NTPCfg::ENCRYPTION_MD5), CfgStatus::OK);
    const std::vector<Json::Value> sent = changes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(compact(sent[0]),
              R"({"ntp":{"data":{"keys":[{"encryption":"MD5","operation":"add","passwd":"k9","seq":"9"}]}}})");
    EXPECT_EQ(compact(sent[1]),
              R"({"ntp":{"data":{"server":[{"host":"time.example","keyseq":"9","msgid":"ntpclient","operation":"add"}]}}})");
}

TEST_F(NTPCfgTest, DeletingAServerTheDeviceLacksSendsNoEntry) {
    EXPECT_EQ(ntp->deleteServer("pool.example"), CfgStatus::OK);
    EXPECT_EQ(sentEntry("server"), R"({"host":"pool.example","msgid":"ntpclient","operation":"delete"})");
    EXPECT_EQ(fake->requests("get").size(), 2u) << "read before and after the change";
    fake->clearRequests();
    // An unknown host is not an error. The call logs it and returns OK, and the change that goes
    // out is null instead of holding a delete entry.
    EXPECT_EQ(ntp->deleteServer("other.example"), CfgStatus::OK);
    EXPECT_TRUE(log.has("<NTPCfg FAPI> Host : other.example not existed"));
    EXPECT_EQ(onlyChange(), "null");
}

TEST_F(NTPCfgTest, AllowAndDenyRules) {
    EXPECT_EQ(ntp->addAllowClient("10.0.0.0/8"), CfgStatus::OK) << "a deny rule does not stop it";
    EXPECT_EQ(sentEntry("server"),
              R"({"access":"allow","host":"10.0.0.0/8","msgid":"ntpserver","operation":"add"})");
    // Each operation here needs the rules of kStored, so the document is put back and read again
    // before the next one. Clearing the requests comes last, so that sentEntry finds just the one
    // change of the operation that follows.
    fake->setDocument(parsed(kStored));
    ntp->refresh();
    fake->clearRequests();
    EXPECT_EQ(ntp->addDenyClient("fe80::/64"), CfgStatus::OK);
    EXPECT_EQ(sentEntry("server"),
              R"({"access":"deny","host":"fe80::/64","msgid":"ntpserver","operation":"add"})");
    fake->setDocument(parsed(kStored));
    ntp->refresh();
    fake->clearRequests();
    EXPECT_EQ(ntp->deleteAllowClient("192.168.1.0/24"), CfgStatus::OK);
    EXPECT_EQ(sentEntry("server"),
              R"({"access":"allow","host":"192.168.1.0/24","msgid":"ntpserver","operation":"delete"})");
    fake->setDocument(parsed(kStored));
    ntp->refresh();
    fake->clearRequests();
    EXPECT_EQ(ntp->deleteDenyClient("10.0.0.0/8"), CfgStatus::OK);
    EXPECT_EQ(sentEntry("server"),
              R"({"access":"deny","host":"10.0.0.0/8","msgid":"ntpserver","operation":"delete"})");
}

TEST_F(NTPCfgTest, ClockIsSetWithADateAndTimeOnly) {
    // The arguments run month, day, year, hour, minute, second: 1, 2, 2024 becomes 2024-01-02,
    // with each field padded to two digits.
    EXPECT_EQ(ntp->setTime(1, 2, 2024, 3, 4, 5), CfgStatus::OK);
    EXPECT_EQ(sentEntry("server"),
              R"({"chronycp":{"cid":"settime","cmdp":"2024-01-02 03:04:05"},"msgid":"ntpserver",)"
              R"("operation":"chronyc"})");
    // A configured time server does not stop the clock from being set; it only adds this line to
    // the log.
    EXPECT_TRUE(log.has("<NTPCfg FAPI> Set time while NTP server( pool.example ) is configured"));
    fake->clearRequests();
    EXPECT_EQ(ntp->setTime(std::string("2030-12-31 23:59:59")), CfgStatus::OK);
    EXPECT_EQ(parsed(sentEntry("server"))["chronycp"]["cmdp"].asString(), "2030-12-31 23:59:59");
    fake->clearRequests();
    // One day, one hour, one minute and one second make 90061 seconds after the epoch, which is
    // 1970-01-02 01:01:01 in UTC.
    timeval epoch{86400 + 3600 + 60 + 1, 0};
    EXPECT_EQ(ntp->setTime(epoch), CfgStatus::OK);
    EXPECT_EQ(parsed(sentEntry("server"))["chronycp"]["cmdp"].asString(), "1970-01-02 01:01:01");
    // The command text form: only its date and time travel.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"chronyc settime 2031-01-02 03:04:05", "2031-01-02 03:04:05"},
        {"chronyc settime 2031-01-02 03:04:06 2>&1 > /dev/null", "2031-01-02 03:04:06"},
    };
    // The two times differ by one second, so a value left from the first form could not pass for
    // the second. The redirection at the end of the second form is accepted but not sent.
    for (const auto& form : forms) {
        SCOPED_TRACE(form.first);
        fake->clearRequests();
        EXPECT_EQ(ntp->setTime(form.first), CfgStatus::OK);
        EXPECT_EQ(parsed(sentEntry("server"))["chronycp"]["cmdp"].asString(), form.second);
    }
}

TEST_F(NTPCfgTest, StatusQueryAsksForItsKeyOnce) {
    // The text has an escaped line feed in the JSON source, which parsing turns into a real one;
    // the expected string holds the real one.
    fake->setDocument(parsed(R"({"ntp": {"cmd_chronyc_sources": "MS Name/IP address\n^* pool"}})"));
    EXPECT_EQ(ntp->getStatusSources(), "MS Name/IP address\n^* pool")
        << "line feeds inside the text travel escaped and survive";
    // The status key is added to the two usual keys for this one query, and the next refresh asks
    // for the usual two again.
    const std::vector<quessatest::Request> queries = fake->requests("get");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(compact(parsed(queries[0].args[0])),
              R"({"ntp":{"data":["keys","server","cmd_chronyc_sources"]}})");
    fake->clearRequests();
    ntp->refresh();
    EXPECT_EQ(compact(parsed(fake->requests("get")[0].args[0])), R"({"ntp":{"data":["keys","server"]}})");

    // The two failures end differently: a reply that is not JSON gives an empty text, while a
    // failed bus call passes its exception on to the caller. The refresh below checks that the
    // status keys of both failed queries are gone from the list.
    fake->setGetReply("broken");
    EXPECT_EQ(ntp->getStatusTracking(), "");
    fake->failNext("get", 1);
    EXPECT_THROW(ntp->getStatusClients(), DBus::Error);
    fake->setGetReply("{}");
    fake->clearRequests();
    ntp->refresh();
    EXPECT_EQ(compact(parsed(fake->requests("get")[0].args[0])), R"({"ntp":{"data":["keys","server"]}})")
        << "no status key is left behind, also after a failure";
}

// One refused call: the operation to run, the code it must return and the line it must log. An
// empty logLine means that the log is not checked for that row.
struct Refusal {
    const char* name;
    std::function<int(NTPCfg&)> call;
    int code;
    std::string logLine;
};

TEST_F(NTPCfgTest, RefusalsSendNothing) {
    const std::vector<Refusal> refusals = {
        {"key without id", [](NTPCfg& n) { return n.addKeys("", "k", NTPCfg::ENCRYPTION_MD5); },
         NTPCfg::KEY_MISSING, "<NTPCfg FAPI> Keys sequence number and password cannot be empty"},
        {"key without text", [](NTPCfg& n) { return n.addKeys("1", "", NTPCfg::ENCRYPTION_MD5); },
         NTPCfg::KEY_MISSING, ""},
        {"key id 0", [](NTPCfg& n) { return n.addKeys("0", "k", NTPCfg::ENCRYPTION_MD5); },
         NTPCfg::BAD_KEY_ID,
         "<NTPCfg FAPI> Invalid sequence number 0 (1-65535 only) config ignored"},
        {"method 3",
         [](NTPCfg& n) { return n.addKeys("1", "k", static_cast<NTPCfg::encryptionMethod>(3)); },
         NTPCfg::BAD_ENCRYPTION, "<NTPCfg FAPI> Encryption method is undefined"},
        {"delete without id", [](NTPCfg& n) { return n.deleteKeys(""); },
         NTPCfg::DELETE_KEY_MISSING, "<NTPCfg FAPI> Key sequence number cannot be empty"},
        {"delete id 65536", [](NTPCfg& n) { return n.deleteKeys("65536"); },
         NTPCfg::DELETE_BAD_KEY_ID, ""},
        {"server name", [](NTPCfg& n) { return n.addServer("bad host", "", "", NTPCfg::ENCRYPTION_NONE); },
         NTPCfg::BAD_SERVER, "<NTPCfg FAPI> Incorrect hostname or IP"},
        {"key text without id",
         [](NTPCfg& n) { return n.addServer("time.example", "", "k", NTPCfg::ENCRYPTION_MD5); },
         NTPCfg::KEY_ID_MISSING, "<NTPCfg FAPI> Key ID can't be empty to a given keyValue"},
        {"unknown key id",
         [](NTPCfg& n) { return n.addServer("time.example", "4", "", NTPCfg::ENCRYPTION_NONE); },
         NTPCfg::KEY_NOT_ADDED, "<NTPCfg FAPI> Directive keyId: 4 is not added"},
        {"bad key id",
         [](NTPCfg& n) { return n.addServer("time.example", "x1", "", NTPCfg::ENCRYPTION_NONE); },
         NTPCfg::SERVER_BAD_KEY_ID, "<NTPCfg FAPI> Invalid key id x1 (1-65535 only) config ignored"},
        {"delete server name", [](NTPCfg& n) { return n.deleteServer(""); },
         NTPCfg::DELETE_BAD_SERVER, "<NTPCfg FAPI> Incorrect hostname or IP ()"},
        {"date", [](NTPCfg& n) { return n.setTime(2, 30, 2024, 0, 0, 0); }, NTPCfg::BAD_DATE,
         "<NTPCfg FAPI> Invalid date input 2024-02-30 00:00:00"},
        {"command text with shell text",
         [](NTPCfg& n) {
             // The date itself is valid, but the text after it is not the one accepted ending, so
             // the whole command is refused instead of being cut down to its date.
             return n.setTime(std::string("chronyc settime 2024-01-01 00:00:00; reboot"));
         },
         NTPCfg::BAD_DATE, ""},
        {"command text with another ending",
         [](NTPCfg& n) {
             // This differs from the accepted ending only in its target, /tmp/x in place of
             // /dev/null, so the ending has to match as a whole.
             return n.setTime(std::string("chronyc settime 2024-01-01 00:00:00 2>&1 > /tmp/x"));
         },
         NTPCfg::BAD_DATE, ""},
        {"another command",
         [](NTPCfg& n) { return n.setTime(std::string("chronyc makestep 2024-01-01 00:00:00")); },
         NTPCfg::BAD_DATE, ""},
        {"command text twice",
         [](NTPCfg& n) {
             // The leading command words may stand there once. What follows the first pair is
             // again a command and not a date, so the text is refused.
             return n.setTime(std::string("chronyc settime chronyc settime 2024-01-01 00:00:00"));
         },
         NTPCfg::BAD_DATE, ""},
        {"date with shell text",
         [](NTPCfg& n) { return n.setTime(std::string("2024-01-01 00:00:00; reboot")); },
         NTPCfg::BAD_DATE, ""},
        {"date before 1970", [](NTPCfg& n) { return n.setTime(timeval{-1, 0}); },
         NTPCfg::BAD_DATE, ""},
        {"empty destination", [](NTPCfg& n) { return n.addAllowClient(""); },
         NTPCfg::EMPTY_DESTINATION, "<NTPCfg FAPI> Empty destination"},
        {"bad destination", [](NTPCfg& n) { return n.addDenyClient("1.2.3.4.5"); },
         NTPCfg::BAD_DESTINATION, "<NTPCfg FAPI> Destination verification failed"},
        {"allowed already", [](NTPCfg& n) { return n.addAllowClient("192.168.1.0/24"); },
         NTPCfg::ALLOW_EXISTS, "<NTPCfg FAPI> Allow destination(192.168.1.0/24) is already configured"},
        {"no rule", [](NTPCfg& n) { return n.deleteDenyClient("172.16.0.0/12"); },
         NTPCfg::RULE_NOT_FOUND, "<NTPCfg FAPI> Deny destination(172.16.0.0/12) is not configured"},
        {"deny rule", [](NTPCfg& n) { return n.deleteAllowClient("10.0.0.0/8"); },
         NTPCfg::RULE_IS_DENY, "<NTPCfg FAPI> Destination(10.0.0.0/8) is configured for deny rule"},
        {"allow rule", [](NTPCfg& n) { return n.deleteDenyClient("192.168.1.0/24"); },
         NTPCfg::RULE_IS_ALLOW,
         "<NTPCfg FAPI> Destination(192.168.1.0/24) is configured for allow rule"},
    };
    for (const Refusal& r : refusals) {
        // Without this a line logged by an earlier row could satisfy the check of a later one.
        log.clear();
        EXPECT_EQ(r.call(*ntp), r.code) << r.name;
        if (!r.logLine.empty()) {
            EXPECT_TRUE(log.has(r.logLine)) << r.name;
        }
    }
    // One check after the loop covers the whole table, since the requests are not cleared between
    // rows. The rows share one object, and those about existing rules also rely on kStored being
    // unchanged by the rows before them.
    EXPECT_TRUE(fake->requests("updateConfig").empty());

    // This document lacks the "enable" entry that kStored has. The destinations below are well
    // formed, so the missing entry is the reason for both refusals.
    fake->setDocument(parsed(R"({"ntp": {"server": []}})"));
    ntp->refresh();
    fake->clearRequests();
    EXPECT_EQ(ntp->addAllowClient("10.1.0.0/16"), NTPCfg::SERVER_NOT_ENABLED);
    EXPECT_TRUE(log.has("<NTPCfg FAPI> Server should be enabled before adding allw rule"));
    EXPECT_EQ(ntp->addDenyClient("10.1.0.0/16"), NTPCfg::SERVER_NOT_ENABLED);
    // Stricter than the check after the table: these refusals cause no request of any kind, not
    // even a get.
    EXPECT_TRUE(fake->requests().empty());
}

}  // namespace
