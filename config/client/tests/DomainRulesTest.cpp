// Argument rules of the domain objects that need no daemon: key ids, dates, allow and deny
// destinations of the time service, and certificate checks and entries.

#include <gtest/gtest.h>

#include <string>

#include "Certificate.h"
#include "LogCapture.h"
#include "NTPCfg.h"

namespace {

const char* const kCertificatePem =
    "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----\n";
const char* const kKeyPem =
    "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n";

TEST(TimeServiceRules, KeyIds) {
    for (const char* id : {"1", "65535", "007", "00000000000000000000000000001"}) {
        EXPECT_TRUE(NTPCfg::isValidKeyId(id)) << id;
    }
    for (const char* id : {"0", "65536", "", "12a", "-5", " 1", "99999999999999999999999"}) {
        EXPECT_FALSE(NTPCfg::isValidKeyId(id)) << id;
    }
}

TEST(TimeServiceRules, Dates) {
    struct Date {
        int month, day, year, hour, minute, second;
        bool valid;
    };
    const Date dates[] = {
        {2, 29, 2000, 0, 0, 0, true},      {2, 29, 1900, 0, 0, 0, false},
        {2, 29, 2024, 0, 0, 0, true},      {2, 29, 2023, 0, 0, 0, false},
        {4, 31, 2024, 0, 0, 0, false},     {4, 30, 2024, 0, 0, 0, true},
        {1, 1, 1969, 0, 0, 0, false},      {1, 1, 1970, 0, 0, 0, true},
        {12, 31, 2037, 23, 59, 59, true},  {1, 1, 2020, 24, 0, 0, false},
        {1, 1, 2020, 0, 60, 0, false},     {1, 1, 2020, 0, 0, 60, false},
        {1, 1, 2020, -1, 0, 0, false},     {13, 1, 2020, 0, 0, 0, false},
        {0, 1, 2020, 0, 0, 0, false},      {1, 0, 2020, 0, 0, 0, false},
        {1, 32, 2020, 0, 0, 0, false},
    };
    for (const Date& d : dates) {
        EXPECT_EQ(NTPCfg::isValidDate(d.month, d.day, d.year, d.hour, d.minute, d.second), d.valid)
            << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute << ":"
            << d.second;
    }
    EXPECT_FALSE(NTPCfg::isValidDay(1, 13, 2020));
}

class AllowDenyDestination : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(AllowDenyDestination, IsAcceptedOnlyWhenTheTimeDaemonCanReadIt) {
    quessatest::LogCapture log({"NTPCfgFAPI"});
    EXPECT_EQ(NTPCfg::isValidAllowDenyDestination(GetParam().first), GetParam().second)
        << GetParam().first;
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, AllowDenyDestination,
    ::testing::Values(
        std::make_pair("0/0", true), std::make_pair("::/0", true), std::make_pair("10", true),
        std::make_pair("192.168", true), std::make_pair("192.168.1.0/24", true),
        std::make_pair("10.0.0.0/8", true), std::make_pair("0.0.0.0/0", true),
        std::make_pair("192.168/16", true), std::make_pair("10.1.2.3", true),
        std::make_pair("fe80::/64", true), std::make_pair("2001:db8::1", true),
        std::make_pair("2001:db8::1/128", true), std::make_pair("fe80::0/10", true),
        std::make_pair("1:2:3:4:5:6:7:8", true), std::make_pair("::1", true),
        std::make_pair("", false), std::make_pair(".10", false), std::make_pair("10.", false),
        std::make_pair("0.0.0.256", false), std::make_pair("192.168.01.0", false),
        std::make_pair("10.0.0.0/33", false), std::make_pair("300", false),
        std::make_pair("0", false), std::make_pair("1:2:3:4:5:6:7:8:9", false),
        std::make_pair("fe80::/129", false), std::make_pair("::g", false),
        std::make_pair("10..1", false), std::make_pair("10.0.0.0/x", false),
        std::make_pair("256.0.0.0/8", false),
        // Texts the field rules alone let through, but that name no address.
        std::make_pair("1.2.3.4.5", false), std::make_pair("10.0.0.0/", false),
        std::make_pair(":::", false), std::make_pair("1::2::3", false),
        std::make_pair("1:2", false), std::make_pair("1:2:3:4:5:6:7", false)));

TEST(CertificateRules, PemBlockOfALabel) {
    const Certificate certificate;
    EXPECT_EQ(certificate.checkCertificateValue("CERTIFICATE", kCertificatePem), 0);
    EXPECT_EQ(certificate.checkCertificateValue("KEY", kKeyPem), 0);
    EXPECT_EQ(certificate.checkCertificateValue(
                  "CERTIFICATE", "-----BEGIN TRUSTED CERTIFICATE-----\nx\n-----END TRUSTED "
                                 "CERTIFICATE-----\n"),
              0);
    EXPECT_EQ(certificate.checkCertificateValue(
                  "CERTIFICATE", "-----BEGIN PUBLIC KEY-----\nx\n-----END PUBLIC KEY-----\n"),
              -1);
    EXPECT_EQ(certificate.checkCertificateValue("KEY", "-----BEGIN PUBLIC KEY-----\nx\n"), -1)
        << "no end line";
    EXPECT_EQ(certificate.checkCertificateValue("KEY", ""), -1);
    EXPECT_EQ(certificate.checkCertificateValue("", kKeyPem), -1);
}

TEST(CertificateRules, ValidateNamesEveryFault) {
    quessatest::LogCapture log({"CertificateCfg"});
    Certificate authority;
    authority.setId("ca-1");
    authority.setCertificateValue(kCertificatePem);
    EXPECT_EQ(authority.validate(), 0) << "an authority needs no key";

    Certificate identity = authority;
    identity.setDomain(CERT_DOMAIN_DOT1X);
    EXPECT_EQ(identity.validate(), -1);
    EXPECT_TRUE(log.has("Certificate::validate Certificate's Key value have not been set or are "
                        "invalid. "));
    identity.setKeyValue(kKeyPem);
    EXPECT_EQ(identity.validate(), 0);

    Certificate broken;
    broken.setCertificateValue("-----BEGIN PUBLIC KEY-----\nx\n-----END PUBLIC KEY-----\n");
    broken.setDomain(static_cast<CertificateDomain>(7));
    broken.setFormat(CERT_FORMAT_UNKNOWN);
    EXPECT_EQ(broken.validate(), -1);
    EXPECT_TRUE(log.has("Certificate::validate Certificate's Id,Domain,Format,Key value,"
                        "Certificate value have not been set or are invalid. "));
}

TEST(CertificateRules, EntryRoundTripAndCopies) {
    Json::Value entry;
    entry["id"] = "dot1x";
    entry["domain"] = "DOT1xIdentity";
    entry["format"] = "PEM";
    entry["certificateValue"] = kCertificatePem;
    entry["keyValue"] = kKeyPem;
    entry["subject"] = "/CN=cam";
    entry["issuer"] = "/CN=ca";
    entry["beforeDate"] = "Jan  1 00:00:00 2024 GMT";
    entry["afterDate"] = "Jan  1 00:00:00 2034 GMT";
    Certificate certificate;
    const Certificate returned = (certificate = entry);
    EXPECT_EQ(returned.getId(), "dot1x");
    const Certificate copy(certificate);
    EXPECT_EQ(copy.getDomain(), CERT_DOMAIN_DOT1X);
    EXPECT_EQ(copy.getFormat(), CERT_FORMAT_PEM);
    EXPECT_EQ(copy.getSubject(), "/CN=cam");
    EXPECT_EQ(copy.getIssuer(), "/CN=ca");
    EXPECT_EQ(copy.getNotBeforeDate(), "Jan  1 00:00:00 2024 GMT");
    EXPECT_EQ(copy.getNotAfterDate(), "Jan  1 00:00:00 2034 GMT");
    Json::Value written;
    copy.toJSON(written);
    EXPECT_EQ(written, entry);

    Json::Value authorityEntry = entry;
    authorityEntry["domain"] = "CertificateAuthority";
    authorityEntry["keyValue"] = "ignored for an authority";
    certificate = authorityEntry;
    EXPECT_EQ(certificate.getKeyValue(), kKeyPem) << "an authority keeps its former key value";
    certificate.toJSON(written);
    EXPECT_FALSE(written.isMember("keyValue"));

    Json::Value unknown;
    unknown["domain"] = "Camera";
    unknown["format"] = "DER";
    certificate = unknown;
    EXPECT_EQ(certificate.getDomain(), CERT_DOMAIN_OTHER);
    EXPECT_NE(certificate.getFormat(), CERT_FORMAT_PEM);
    EXPECT_EQ(certificate.getId(), "") << "a missing member reads as the empty text";
    EXPECT_EQ(certificate.getSubject(), "");
}

}  // namespace
