// X509: certificates built from their fields, read back by the openssl command; fields and
// exports refused.
#include <gtest/gtest.h>

#include <string>

#include "OpenSslCommand.h"
#include "RsaKeySuite.h"
#include "TempDir.h"
#include "Thorvel.h"

namespace {

using Tarvinox::RSA;
using Tarvinox::X509;

const char kName[] = "E = test@brendiq.invalid; C = US; CN = brendiq.invalid";

class X509Test : public thorveltest::RsaKeySuite {
protected:
    /// A certificate of kName for the key, signed by it, with every field set.
    static void Fill(X509& cert) {
        EXPECT_TRUE(cert.PutIssuer(kName));
        EXPECT_TRUE(cert.PutSubject(kName));
        EXPECT_TRUE(cert.PutSerNo("1001"));
        EXPECT_TRUE(cert.PutNotBefore("20180101000000"));
        EXPECT_TRUE(cert.PutNotAfter("20220101000000"));
        EXPECT_TRUE(cert.PutPubKey(*_key));
        EXPECT_TRUE(cert.PutPrvKey(*_key));
    }

    static std::string ExportCert(X509& cert) {
        unsigned char out[8192];
        unsigned int length = sizeof out;
        EXPECT_TRUE(cert.ExportCert(out, &length));
        return std::string(reinterpret_cast<const char*>(out), length);
    }
};

TEST_F(X509Test, DerCertificateReadsBackWithItsFields) {
    X509 cert;
    Fill(cert);
    const zqtest::TempDir dir;
    const std::string file = dir.write("test.cer", ExportCert(cert));
    const zqtest::ProgramResult read = thorveltest::OpenSsl(
        {"x509", "-inform", "DER", "-in", file, "-noout", "-subject", "-issuer", "-serial", "-dates", "-nameopt",
         "oneline", "-ext", "basicConstraints"});
    ASSERT_EQ(read.status, 0) << read.errors;
    EXPECT_EQ(read.output,
              "subject=emailAddress = test@brendiq.invalid, C = US, CN = brendiq.invalid\n"
              "issuer=emailAddress = test@brendiq.invalid, C = US, CN = brendiq.invalid\n"
              "serial=03E9\n"
              "notBefore=Jan  1 00:00:00 2018 GMT\n"
              "notAfter=Jan  1 00:00:00 2022 GMT\n"
              "X509v3 Basic Constraints: critical\n"
              "    CA:FALSE\n");
    const zqtest::ProgramResult text = thorveltest::OpenSsl({"x509", "-inform", "DER", "-in", file, "-noout", "-text"});
    EXPECT_NE(text.output.find("Version: 3 (0x2)"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("sha256WithRSAEncryption"), std::string::npos);
}

TEST_F(X509Test, PemAuthorityCertificateVerifiesAgainstItself) {
    X509 cert;
    cert._encoding = 1;
    cert._usage = 1;
    Fill(cert);
    ASSERT_TRUE(cert.PutNotAfter("20991231235959"));
    const zqtest::TempDir dir;
    const std::string file = dir.write("ca.pem", ExportCert(cert));
    const zqtest::ProgramResult verified = thorveltest::OpenSsl({"verify", "-CAfile", file, file});
    EXPECT_EQ(verified.status, 0) << verified.output << verified.errors;
    const zqtest::ProgramResult usage =
        thorveltest::OpenSsl({"x509", "-in", file, "-noout", "-ext", "basicConstraints,keyUsage"});
    EXPECT_NE(usage.output.find("CA:TRUE"), std::string::npos) << usage.output;
    EXPECT_NE(usage.output.find("Certificate Sign"), std::string::npos) << usage.output;
}

TEST_F(X509Test, FieldsOutOfFormAreRefused) {
    X509 cert;
    for (const char* name : {"", "C US", "E = a@b; XX = y", "CN = ", "C = US;"}) {
        EXPECT_FALSE(cert.PutIssuer(name)) << name;
        EXPECT_FALSE(cert.PutSubject(name)) << name;
    }
    for (const char* serial : {"", "10x1", "-5"}) EXPECT_FALSE(cert.PutSerNo(serial)) << serial;
    for (const char* time : {"2018", "20181301000000", "2018010100000Z", "201801010000000"}) {
        EXPECT_FALSE(cert.PutNotBefore(time)) << time;
        EXPECT_FALSE(cert.PutNotAfter(time)) << time;
    }
    RSA empty;
    EXPECT_FALSE(cert.PutPubKey(empty));
    EXPECT_FALSE(cert.PutPrvKey(empty));
}

TEST_F(X509Test, ExportWithoutKeysOrRoomFails) {
    X509 unsignedCert;
    EXPECT_TRUE(unsignedCert.PutIssuer(kName));
    EXPECT_TRUE(unsignedCert.PutPubKey(*_key));
    unsigned char out[8192];
    unsigned int length = sizeof out;
    EXPECT_FALSE(unsignedCert.ExportCert(out, &length));
    EXPECT_EQ(length, 0u);

    X509 cert;
    Fill(cert);
    length = 100;
    EXPECT_FALSE(cert.ExportCert(out, &length));
    EXPECT_EQ(length, 0u);
}

}  // namespace
