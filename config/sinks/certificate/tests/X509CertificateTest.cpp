#include <gtest/gtest.h>

#include <openssl/err.h>

#include <algorithm>
#include <string>

#include "LogCapture.h"
#include "TestPki.h"
#include "X509Certificate.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;
using zqtest::TestPki;

class X509CertificateTest : public testing::Test {
protected:
    void SetUp() override {
        caKey = pki.makeKey("ca.key");
        ca = pki.selfSigned("ca.pem", "ca.key", "/C=DE/O=Velmor/CN=Test CA", 365);
        deviceKey = pki.makeKey("device.key");
        device = pki.issued("device.pem", "device.key", "/O=Velmor/OU=Cameras/CN=device-7",
                            "ca.pem", "ca.key");
    }

    TestPki pki;
    std::string caKey, ca, deviceKey, device;
};

TEST_F(X509CertificateTest, ReadsNamesAndDatesAsOpensslPrintsThem) {
    const X509Certificate certificate(device);
    ASSERT_TRUE(certificate.valid());
    EXPECT_EQ(certificate.subject(), "/O=Velmor/OU=Cameras/CN=device-7");
    EXPECT_EQ(certificate.issuer(), "/C=DE/O=Velmor/CN=Test CA");
    EXPECT_EQ(certificate.subject(), pki.field("device.pem", "-subject"));
    std::string before, after;
    ASSERT_TRUE(certificate.notBefore(before));
    ASSERT_TRUE(certificate.notAfter(after));
    EXPECT_EQ(before, pki.field("device.pem", "-startdate"));
    EXPECT_EQ(after, pki.field("device.pem", "-enddate"));
    EXPECT_NE(before, after);
}

TEST_F(X509CertificateTest, ReadsTheWholeBodyOnOneLine) {
    const std::string& oneLine = device;
    const size_t bodyStart = oneLine.find('\n') + 1;
    const size_t footer = oneLine.find("-----END");
    std::string body = oneLine.substr(bodyStart, footer - bodyStart);
    body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
    const X509Certificate certificate(oneLine.substr(0, bodyStart) + body + "\n" +
                                      oneLine.substr(footer));
    ASSERT_TRUE(certificate.valid());
    EXPECT_EQ(certificate.subject(), "/O=Velmor/OU=Cameras/CN=device-7");
}

TEST_F(X509CertificateTest, AKeyMatchesOnlyItsOwnCertificate) {
    EXPECT_TRUE(X509Certificate(device).matchesKey(deviceKey));
    EXPECT_TRUE(X509Certificate(ca).matchesKey(caKey));
    EXPECT_FALSE(X509Certificate(device).matchesKey(caKey));
    EXPECT_FALSE(X509Certificate(device).matchesKey(device));
    EXPECT_FALSE(X509Certificate(device).matchesKey(""));
}

TEST_F(X509CertificateTest, AnEncryptedKeyNeverMatchesAndAsksForNothing) {
    const std::string encrypted = pki.encryptedKey("device.enc", "device.key");
    ASSERT_NE(encrypted.find("ENCRYPTED"), std::string::npos);
    EXPECT_FALSE(X509Certificate(device).matchesKey(encrypted));
}

TEST_F(X509CertificateTest, TextsWithoutACertificateAreInvalidAndLeaveNoErrors) {
    std::string damaged = device;
    damaged[damaged.find('\n') + 10] ^= 0x20;
    for (const std::string& text :
         {std::string(), std::string("MIIB"), deviceKey, damaged,
          std::string("-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n")}) {
        const X509Certificate certificate(text);
        EXPECT_FALSE(certificate.valid());
        EXPECT_EQ(certificate.subject(), "");
        EXPECT_EQ(certificate.issuer(), "");
        std::string date = "x";
        EXPECT_FALSE(certificate.notBefore(date));
        EXPECT_EQ(date, "");
        EXPECT_FALSE(certificate.matchesKey(deviceKey));
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

}  // namespace
