// The request texts of the domain-object base and the interface entry, without a bus.

#include <gtest/gtest.h>

#include <string>

#include "BaseCfgAPI.h"
#include "CfgStatus.h"
#include "LogCapture.h"
#include "NetworkInterface.h"

namespace {

// A domain object whose maps the test fills directly.
class KeyedObject : public BaseCfgAPI {
public:
    // The name given to the base becomes the outer key of the request texts, as the expected
    // strings below show.
    KeyedObject() : BaseCfgAPI("vesk") {}
    // Both overrides only forward to the base, so the tests see the base's own building and
    // parsing with no domain logic in between.
    int buildCommand(std::string& out) override { return buildSetFromProps(out); }
    int parseCommand(std::string reply) override { return parse(reply); }
    void property(const std::string& key, const Json::Value& value) { _properties[key] = value; }
    // The value stays null because a query sends only the key; a reply may fill it in later.
    void virtualProperty(const std::string& key) { _virtualProperties[key] = Json::Value(); }
    // Later property() calls leave this copy as it is, and that difference is what a change
    // request is built from.
    void takeSnapshot() { _snapshot = _properties; }
    // The subscript adds a null entry for a missing key, so asking for an unknown key here would
    // itself raise keyCount().
    const Json::Value& value(const std::string& key) { return _properties[key]; }
    const Json::Value& virtualValue(const std::string& key) { return _virtualProperties[key]; }
    size_t keyCount() const { return _properties.size() + _virtualProperties.size(); }
};

// Upper-case letters have smaller byte values than lower-case ones, so "Zone" comes before "name"
// although it was added later. The values "x" and "y" do not appear, as a query carries names
// alone.
TEST(RequestText, QueryNamesPropertiesThenVirtualPropertiesInByteOrder) {
    KeyedObject object;
    object.property("name", "x");
    object.property("Zone", "y");
    object.virtualProperty("version");
    object.virtualProperty("serialnumber");
    std::string text;
    EXPECT_EQ(object.buildGetFromProps(text), CfgStatus::OK);
    EXPECT_EQ(text,
              "{\n\t\"vesk\" : \n\t{\n\t\t\"data\" : \n\t\t[\n\t\t\t\"Zone\",\n\t\t\t\"name\",\n"
              "\t\t\t\"serialnumber\",\n\t\t\t\"version\"\n\t\t]\n\t}\n}");
}

// With nothing to list, both builders still return OK, so only the text "null" tells a caller that
// the request is empty.
TEST(RequestText, QueryAndChangeOfAnObjectWithoutKeysAreNull) {
    KeyedObject object;
    std::string text;
    EXPECT_EQ(object.buildGetFromProps(text), CfgStatus::OK);
    EXPECT_EQ(text, "null");
    EXPECT_EQ(object.buildSetFromProps(text), CfgStatus::OK);
    EXPECT_EQ(text, "null");
}

// Of the four keys two are sent: "name" went from cam-1 to cam-2, and "location" from the number 1
// to the text "1". "venue" is equal to its snapshot again, and "late" has no snapshot value to
// differ from, so both stay out.
TEST(RequestText, ChangeHoldsExactlyTheKeysThatDifferFromTheSnapshot) {
    quessatest::LogCapture log({"BaseCfgAPI"});
    KeyedObject object;
    object.property("name", "cam-1");
    object.property("venue", "arena");
    object.property("location", 1);
    object.takeSnapshot();
    object.property("name", "cam-2");
    object.property("venue", "stadium");
    object.property("venue", "arena");  // changed back before sending
    object.property("location", "1");   // another JSON type
    object.property("late", "added after the snapshot");
    // The failed send comes before the build on purpose: the text below still holds both
    // differences, so a failure does not use up the pending change.
    EXPECT_EQ(object.sendSet(), CfgStatus::FAILED) << "no bus client";
    EXPECT_TRUE(log.has("Error cmAPI is Null."));
    std::string text;
    EXPECT_EQ(object.buildSetFromProps(text), CfgStatus::OK);
    EXPECT_EQ(text,
              "{\n\t\"vesk\" : \n\t{\n\t\t\"data\" : \n\t\t{\n\t\t\t\"location\" : \"1\",\n"
              "\t\t\t\"name\" : \"cam-2\"\n\t\t}\n\t}\n}");
}

TEST(RequestText, ReplyUpdatesOnlyKnownKeysAndNeverAddsKeys) {
    quessatest::LogCapture log({"BaseCfgAPI"});
    KeyedObject object;
    object.property("name", "old");
    object.property("venue", "kept");
    object.virtualProperty("version");
    // "name" is found among the properties and "version" among the virtual ones, while "other" is
    // in neither and is dropped, which keeps the count at three.
    EXPECT_EQ(object.parse(R"({"name": "new", "version": "6.1", "other": true})"), CfgStatus::OK);
    EXPECT_EQ(object.value("name").asString(), "new");
    EXPECT_EQ(object.value("venue").asString(), "kept");
    EXPECT_EQ(object.virtualValue("version").asString(), "6.1");
    EXPECT_EQ(object.keyCount(), 3u);
    // A null reply is accepted as one without values and erases nothing.
    EXPECT_EQ(object.parse("null"), CfgStatus::OK);
    // The first two texts are not complete JSON; the other three are no objects. All get the same
    // code, and the name read afterwards must still be "new".
    for (const char* reply : {"", "{", "[1]", "\"text\"", "3"}) {
        EXPECT_EQ(object.parse(reply), CfgStatus::PARSE_FAILED) << reply;
    }
    EXPECT_TRUE(log.has("Error parsing string from VNE"));
    EXPECT_EQ(object.value("name").asString(), "new");
}

TEST(NetworkInterfaceEntry, NewEntryIsEnabledAtOnceAndAtBoot) {
    NetworkInterface iface("eth1", "dhcp");
    EXPECT_STREQ(iface.getName(), "eth1");
    // The member names come back sorted, so the list below is compared in that order. It is also
    // complete: a fresh entry has no ip, subnet or gateway.
    const Json::Value entry = iface.toJSON();
    EXPECT_EQ(entry.getMemberNames(),
              (std::vector<std::string>{"enable", "interface", "mode", "onBoot", "revision"}));
    EXPECT_TRUE(entry["enable"].asBool());
    EXPECT_TRUE(entry["onBoot"].asBool());
    EXPECT_EQ(entry["revision"].asString(), "v4");
    EXPECT_EQ(entry["mode"].asString(), "dhcp");
}

TEST(NetworkInterfaceEntry, StaticValuesAndAssignments) {
    NetworkInterface iface("eth0", "dhcp");
    // Setting the addresses also switches the mode from dhcp to static, with no separate call.
    iface.setStaticValues("10.0.0.2", "255.0.0.0", "10.0.0.1");
    Json::Value out;
    iface.toJSON(out);
    EXPECT_EQ(out["mode"].asString(), "static");
    EXPECT_EQ(out["ip"].asString(), "10.0.0.2");
    EXPECT_EQ(out["subnet"].asString(), "255.0.0.0");
    EXPECT_EQ(out["gateway"].asString(), "10.0.0.1");

    Json::Value given;
    given["interface"] = "eth1";
    given["mode"] = "dhcp";
    given["extra"] = 1;
    const Json::Value copy = (iface = given);
    EXPECT_STREQ(iface.getName(), "eth1");
    EXPECT_TRUE(copy["ip"].isNull()) << "a key the value lacks becomes null";
    EXPECT_FALSE(copy.isMember("extra"));

    NetworkInterface other("eth0", "static");
    iface = other;
    EXPECT_EQ(iface.toJSON(), other.toJSON());

    // A value that is no object must still leave a readable name: EXPECT_STREQ tells a null
    // pointer from the empty text, so getName() has to return the latter.
    iface = Json::Value("not an object");
    EXPECT_STREQ(iface.getName(), "") << "no name text reads as the empty text";
}

}  // namespace
