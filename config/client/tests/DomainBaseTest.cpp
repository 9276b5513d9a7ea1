// What every domain object inherits, seen on the bus through the identity object: the
// query, the change of exactly the changed keys, the refresh after a delivered change, and
// a refused change that is reported and never sent again.

#include <dbus-c++/dbus.h>

#include "CfgStatus.h"
#include "FakeServiceTest.h"
#include "VESKCfg.h"

using quessatest::compact;
using quessatest::parsed;

namespace {

const char* const kIdentity =
    R"({"vesk": {"name": "cam-1", "location": "hall", "venue": "arena", "description": "d",
                 "serialnumber": "SN-7", "version": "Linux 6.1"}})";

class DomainBaseTest : public quessatest::FakeServiceTest {
protected:
    DomainBaseTest() : FakeServiceTest({"BaseCfgAPI", "VESKCfg"}) {}
    void SetUp() override {
        FakeServiceTest::SetUp();
        fake->setDocument(parsed(kIdentity));
    }
};

TEST_F(DomainBaseTest, RefreshAsksForPropertiesThenVirtualPropertiesAndReturnsSix) {
    VESKCfg identity(api);
    const std::vector<quessatest::Request> queries = fake->requests("get");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(compact(parsed(queries[0].args[0])),
              R"({"vesk":{"data":["description","location","name","venue","serialnumber","version"]}})");
    EXPECT_EQ(identity.refresh(), CfgStatus::REFRESHED);
    EXPECT_TRUE(log.has("vesk-Cfg props updated."));
    EXPECT_EQ(identity.getDeviceName(), "cam-1");
    EXPECT_EQ(identity.getSerialNumber(), "SN-7");
    EXPECT_EQ(identity.getVersion(), "Linux 6.1");
}

TEST_F(DomainBaseTest, KeysMissingFromTheReplyKeepTheirValuesAndOthersAreIgnored) {
    VESKCfg identity(api);
    fake->setGetReply(R"({"venue": "stadium", "unknown": 1})");
    EXPECT_EQ(identity.refresh(), CfgStatus::REFRESHED);
    EXPECT_EQ(identity.getVenueName(), "stadium");
    EXPECT_EQ(identity.getDeviceName(), "cam-1");
}

TEST_F(DomainBaseTest, ReplyThatIsNoJsonObjectChangesNothing) {
    VESKCfg identity(api);
    for (const char* reply : {"not json", "", "[\"name\"]", "42"}) {
        log.clear();
        fake->setGetReply(reply);
        EXPECT_EQ(identity.refresh(), CfgStatus::PARSE_FAILED) << reply;
        EXPECT_TRUE(log.has("Error parsing string from VNE")) << reply;
        EXPECT_TRUE(log.has("Error parsing the initial configuration")) << reply;
        EXPECT_EQ(identity.getDeviceName(), "cam-1") << reply;
        EXPECT_EQ(identity.parseCommand(reply), VESKCfg::PARSE_FAILED) << reply;
    }
}

TEST_F(DomainBaseTest, ChangeCarriesOnlyTheChangedKeyAndIsFollowedByARefresh) {
    VESKCfg identity(api);
    fake->clearRequests();
    identity.setDeviceName("cam-2");
    EXPECT_EQ(onlyChange(), R"({"vesk":{"data":{"name":"cam-2"}}})");
    EXPECT_EQ(fake->requests("get").size(), 1u) << "the delivered change is read back";
    EXPECT_EQ(identity.getDeviceName(), "cam-2");
}

TEST_F(DomainBaseTest, UnchangedOrRevertedValueSendsTheNullChange) {
    VESKCfg identity(api);
    fake->clearRequests();
    EXPECT_EQ(identity.setPropValue("cam-1", "name"), CfgStatus::OK);
    EXPECT_EQ(onlyChange(), "null");
}

TEST_F(DomainBaseTest, ValueOfAnotherJsonTypeCountsAsChanged) {
    fake->setDocument(parsed(R"({"vesk": {"name": 1}})"));
    VESKCfg identity(api);
    fake->clearRequests();
    identity.setPropValue("1", "name");
    EXPECT_EQ(onlyChange(), R"({"vesk":{"data":{"name":"1"}}})");
}

TEST_F(DomainBaseTest, RefusedChangeIsReportedRestoredAndNeverSentAgain) {
    VESKCfg identity(api);
    for (int status : {-2, -1, 3}) {
        fake->setUpdateStatus(status);
        fake->clearRequests();
        log.clear();
        EXPECT_EQ(identity.setPropValue("rejected", "name"), CfgStatus::FAILED) << status;
        EXPECT_EQ(fake->requests("get").size(), 1u) << "read back after a refusal";
        EXPECT_EQ(identity.getDeviceName(), "cam-1") << "the value went back to the device's";
        EXPECT_TRUE(log.has("Error: vesk-Cfg change was not applied (-1); values restored."));
    }
    fake->setUpdateStatus(0);
    fake->clearRequests();
    identity.setDeviceLocation("roof");
    EXPECT_EQ(onlyChange(), R"({"vesk":{"data":{"location":"roof"}}})")
        << "the refused name is not sent along with the next change";
}

TEST_F(DomainBaseTest, APartlyAppliedChangeShowsWhatTheDaemonKept) {
    VESKCfg identity(api);
    // The daemon answers -2 and keeps what its sink applied: here, a location of its own.
    fake->setUpdateStatus(-2);
    fake->setDocument(parsed(R"({"vesk": {"name": "cam-1", "location": "kept by the sink"}})"));
    EXPECT_EQ(identity.setPropValue("rejected", "name"), CfgStatus::FAILED);
    EXPECT_EQ(identity.getDeviceName(), "cam-1");
    EXPECT_EQ(identity.getDeviceLocation(), "kept by the sink");
    fake->setUpdateStatus(0);
    fake->clearRequests();
    identity.setDeviceDescription("new");
    EXPECT_EQ(onlyChange(), R"({"vesk":{"data":{"description":"new"}}})")
        << "what the daemon kept is no change of the object's";
}

TEST_F(DomainBaseTest, BusErrorDuringAChangeReachesTheCallerAndRestoresTheValue) {
    VESKCfg identity(api);
    fake->failNext("updateConfig", 1);
    EXPECT_THROW(identity.setPropValue("lost", "name"), DBus::Error);
    EXPECT_EQ(identity.getDeviceName(), "cam-1");
    fake->clearRequests();
    identity.setDeviceDescription("new");
    EXPECT_EQ(onlyChange(), R"({"vesk":{"data":{"description":"new"}}})");
}

TEST_F(DomainBaseTest, ObjectWithoutBusClientRefusesEverySend) {
    VESKCfg identity;
    EXPECT_EQ(identity.refresh(), CfgStatus::FAILED);
    EXPECT_EQ(identity.setPropValue("x", "name"), CfgStatus::FAILED);
    EXPECT_EQ(identity.enableSSH("key"), CfgStatus::FAILED);
    EXPECT_TRUE(log.has("Error cmAPI is Null."));
    EXPECT_EQ(identity.getSerialNumber(), "");
    EXPECT_EQ(identity.getVersion(), "");
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(DomainBaseTest, FirstRefreshFailureIsLoggedByTheConstructor) {
    fake->setGetReply("garbage");
    VESKCfg identity(api);
    EXPECT_TRUE(log.has("Error during initialization"));
    EXPECT_EQ(identity.getDeviceName(), "");
    fake->clearRequests();
    identity.setDeviceName("anything");
    EXPECT_EQ(onlyChange(), "null") << "before a refresh nothing counts as changed";
}

}  // namespace
