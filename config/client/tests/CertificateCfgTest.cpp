// The certificate object against the fake daemon: reading the lists, and the whole lists
// its changes send; refusals send nothing.

#include <functional>
#include <memory>

#include "CertificateCfg.h"
#include "CfgStatus.h"
#include "FakeServiceTest.h"

using quessatest::compact;
using quessatest::parsed;

namespace {

const std::string kCertificatePem =
    "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----";
const std::string kKeyPem = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\n-----END PRIVATE KEY-----";

Json::Value entry(const std::string& id, const std::string& domain) {
    Json::Value e;
    e["id"] = id;
    e["domain"] = domain;
    e["format"] = "PEM";
    e["certificateValue"] = kCertificatePem;
    if (domain != "CertificateAuthority") e["keyValue"] = kKeyPem;
    e["subject"] = "/CN=" + id;
    e["issuer"] = "/CN=root";
    e["beforeDate"] = "Jan  1 00:00:00 2024 GMT";
    e["afterDate"] = "Jan  1 00:00:00 2034 GMT";
    return e;
}

Certificate certificate(const std::string& id, CertificateDomain domain) {
    Certificate c;
    c.setId(id);
    c.setDomain(domain);
    c.setCertificateValue(kCertificatePem);
    if (domain != CERT_DOMAIN_AUTHORITY) c.setKeyValue(kKeyPem);
    return c;
}

class CertificateCfgTest : public quessatest::FakeServiceTest {
protected:
    CertificateCfgTest() : FakeServiceTest({"CertificateCfg", "BaseCfgAPI"}) {}
    void SetUp() override {
        FakeServiceTest::SetUp();
        Json::Value document;
        Json::Value& data = document["certificate"];
        data["authorities"].append(entry("ca-1", "CertificateAuthority"));
        data["authorities"].append(entry("shared", "CertificateAuthority"));
        data["certificates"].append(entry("vesk-1", "VESKIdentity"));
        data["certificates"].append(entry("shared", "SyslogIdentity"));
        data["path"] = "/etc/ssl/certs/";
        fake->setDocument(document);
        certificates.reset(new CertificateCfg(api));
        fake->clearRequests();
    }
    /// The one list the one change sent.
    Json::Value sentList(const char* key) {
        const Json::Value change = parsed(onlyChange());
        EXPECT_EQ(change["certificate"]["data"].getMemberNames(), std::vector<std::string>{key});
        return change["certificate"]["data"][key];
    }
    std::unique_ptr<CertificateCfg> certificates;
};

TEST_F(CertificateCfgTest, ReadsTheListsAndTheStoreFolder) {
    EXPECT_EQ(certificates->refresh(), CfgStatus::REFRESHED);
    EXPECT_EQ(compact(parsed(fake->requests("get")[0].args[0])),
              R"({"certificate":{"data":["authorities","certificates","path"]}})");
    EXPECT_EQ(certificates->getCertificatePath(), "/etc/ssl/certs/");
    int count = 0;
    std::unique_ptr<Certificate[]> list(certificates->getListOfCertificates(count));
    ASSERT_EQ(count, 4);
    EXPECT_EQ(list[0].getId(), "vesk-1") << "identity certificates come first";
    EXPECT_EQ(list[1].getDomain(), CERT_DOMAIN_SYSLOG);
    EXPECT_EQ(list[2].getId(), "ca-1");
    EXPECT_EQ(list[3].getDomain(), CERT_DOMAIN_AUTHORITY);
    EXPECT_EQ(list[0].getSubject(), "/CN=vesk-1");

    Certificate found;
    EXPECT_EQ(certificates->getCertificateById("shared", found), CfgStatus::OK);
    EXPECT_EQ(found.getDomain(), CERT_DOMAIN_AUTHORITY) << "authorities are searched first";
    EXPECT_EQ(certificates->getCertificateById("nope", found), CertificateCfg::NOT_FOUND);
    EXPECT_TRUE(log.has(
        "CertificateCfg::getCertificateById Failed to get certificate. Id: nope not found."));
    EXPECT_EQ(found.getId(), "shared") << "a failed look-up leaves the output alone";
}

TEST_F(CertificateCfgTest, EmptyStoreHasNoList) {
    fake->setDocument(
        parsed(R"({"certificate": {"certificates": [], "authorities": [], "path": null}})"));
    certificates->refresh();
    int count = 7;
    EXPECT_EQ(certificates->getListOfCertificates(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(log.has("CertificateCfg::getListOfCertificates There are no certificates "
                        "installed on this system."));
    EXPECT_EQ(certificates->getCertificatePath(), "");
}

TEST_F(CertificateCfgTest, SecondAuthorityIsAppendedToItsList) {
    EXPECT_EQ(certificates->addCertificate(certificate("ca-2", CERT_DOMAIN_AUTHORITY)),
              CfgStatus::OK);
    const Json::Value list = sentList("authorities");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(compact(list[2]),
              R"({"afterDate":"","beforeDate":"","certificateValue":"-----BEGIN CERTIFICATE-----\n)"
              R"(MIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----","domain":"CertificateAuthority",)"
              R"("format":"PEM","id":"ca-2","issuer":"","subject":""})");
}

TEST_F(CertificateCfgTest, IdentityMayShareAnIdWithAnAuthority) {
    EXPECT_EQ(certificates->addCertificate(certificate("ca-1", CERT_DOMAIN_DOT1X)), CfgStatus::OK);
    const Json::Value list = sentList("certificates");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]["keyValue"].asString(), kKeyPem);
    EXPECT_EQ(list[2]["domain"].asString(), "DOT1xIdentity");
}

TEST_F(CertificateCfgTest, UpdateReplacesTheWholeEntryOfItsId) {
    Certificate changed = certificate("vesk-1", CERT_DOMAIN_OTHER);
    EXPECT_EQ(certificates->updateCertificate(changed), CfgStatus::OK);
    const Json::Value list = sentList("certificates");
    EXPECT_EQ(list[0]["domain"].asString(), "OtherIdentity");
    EXPECT_EQ(list[0]["subject"].asString(), "") << "the device fills it in again";
    EXPECT_EQ(compact(list[1]), compact(entry("shared", "SyslogIdentity")));
}

TEST_F(CertificateCfgTest, DeletionEmptiesThePemTextsOfBothListsInOneChange) {
    EXPECT_EQ(certificates->deleteCertificateById("shared"), CfgStatus::OK);
    const Json::Value data = parsed(onlyChange())["certificate"]["data"];
    EXPECT_EQ(data["certificates"][1]["certificateValue"].asString(), "");
    EXPECT_EQ(data["certificates"][1]["keyValue"].asString(), "");
    EXPECT_EQ(data["certificates"][1]["id"].asString(), "shared") << "the entry stays";
    EXPECT_EQ(data["authorities"][1]["certificateValue"].asString(), "");
    EXPECT_FALSE(data["authorities"][1].isMember("keyValue"));
    EXPECT_EQ(data["authorities"][0]["certificateValue"].asString(), kCertificatePem);
}

TEST_F(CertificateCfgTest, BulkDeletions) {
    EXPECT_EQ(certificates->deleteAllIdentityCertificates(), CfgStatus::OK);
    for (const Json::Value& e : sentList("certificates")) {
        EXPECT_EQ(e["certificateValue"].asString(), "");
        EXPECT_EQ(e["keyValue"].asString(), "");
    }
    fake->clearRequests();
    EXPECT_EQ(certificates->deleteAllCertificateAuthorities(), CfgStatus::OK);
    for (const Json::Value& e : sentList("authorities")) {
        EXPECT_EQ(e["certificateValue"].asString(), "");
    }
    fake->setDocument(parsed(R"({"certificate": {"certificates": [], "authorities": [
        {"id": "a", "certificateValue": "x"}]}})"));
    certificates->refresh();
    fake->clearRequests();
    EXPECT_EQ(certificates->deleteAllCertificates(), CfgStatus::OK);
    EXPECT_EQ(sentList("authorities")[0]["certificateValue"].asString(), "");
}

struct Refusal {
    const char* name;
    std::function<int(CertificateCfg&)> call;
    int code;
    std::string logLine;
};

TEST_F(CertificateCfgTest, RefusalsSendNothing) {
    Certificate noKey = certificate("new", CERT_DOMAIN_SYSLOG);
    noKey.setKeyValue("");
    const std::vector<Refusal> refusals = {
        {"invalid", [noKey](CertificateCfg& c) { return c.addCertificate(noKey); },
         CertificateCfg::ADD_INVALID, "CertificateCfg::addCertificate Failed to add certificate."},
        {"identity id taken",
         [](CertificateCfg& c) { return c.addCertificate(certificate("vesk-1", CERT_DOMAIN_DOT1X)); },
         CertificateCfg::ADD_DUPLICATE_ID,
         "CertificateCfg::addCertificate This id already exists. Did you mean updateCertificate?"},
        {"authority id taken",
         [](CertificateCfg& c) {
             return c.addCertificate(certificate("ca-1", CERT_DOMAIN_AUTHORITY));
         },
         CertificateCfg::ADD_DUPLICATE_ID, ""},
        {"domain taken",
         [](CertificateCfg& c) { return c.addCertificate(certificate("vesk-2", CERT_DOMAIN_VESK)); },
         CertificateCfg::ADD_DOMAIN_TAKEN,
         "CertificateCfg::addCertificate A certificate of this domain already exists. Did you "
         "mean updateCertificate?"},
        {"update invalid", [noKey](CertificateCfg& c) { return c.updateCertificate(noKey); },
         CertificateCfg::UPDATE_INVALID,
         "CertificateCfg::updateCertificate Failed to update certificate."},
        {"update unknown id",
         [](CertificateCfg& c) {
             return c.updateCertificate(certificate("vesk-1", CERT_DOMAIN_AUTHORITY));
         },
         CertificateCfg::UPDATE_NOT_FOUND,
         "CertificateCfg::updateCertificate Failed to update certificate. Id: vesk-1 not found."},
        {"delete unknown id", [](CertificateCfg& c) { return c.deleteCertificateById("x"); },
         CertificateCfg::DELETE_NOT_FOUND,
         "CertificateCfg::deleteCertificateById Failed to delete certificate. Id: x not found."},
    };
    for (const Refusal& r : refusals) {
        log.clear();
        EXPECT_EQ(r.call(*certificates), r.code) << r.name;
        if (!r.logLine.empty()) {
            EXPECT_TRUE(log.has(r.logLine)) << r.name;
        }
    }
    EXPECT_TRUE(fake->requests().empty());

    fake->setDocument(parsed(R"({"certificate": {"certificates": null, "authorities": []}})"));
    certificates->refresh();
    fake->clearRequests();
    EXPECT_EQ(certificates->deleteAllCertificates(), CertificateCfg::NO_CERTIFICATES);
    EXPECT_EQ(certificates->deleteAllCertificateAuthorities(), CertificateCfg::NO_AUTHORITIES);
    EXPECT_EQ(certificates->deleteAllIdentityCertificates(), CertificateCfg::NO_IDENTITIES);
    EXPECT_TRUE(log.has("CertificateCfg::deleteAllIdentityCertificates There are no identity "
                        "certificates installed in this system."));
    EXPECT_TRUE(fake->requests().empty());
}

}  // namespace
