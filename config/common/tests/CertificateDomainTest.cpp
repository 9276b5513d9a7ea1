#include <gtest/gtest.h>

#include <string>

#include "CertificateDomain.h"

namespace {

struct DomainWord {
    CertificateDomain domain;
    const char* word;
};

class CertificateDomainWords : public ::testing::TestWithParam<DomainWord> {};

TEST_P(CertificateDomainWords, WordAndDomainConvertBothWays) {
    const DomainWord& row = GetParam();
    EXPECT_STREQ(CertificateDomainToString(row.domain), row.word);
    EXPECT_EQ(stringToCertificateDomain(row.word), row.domain);
    EXPECT_STREQ(CertificateDomainStrings[row.domain], row.word);
}

INSTANTIATE_TEST_SUITE_P(AllDomains, CertificateDomainWords,
                         ::testing::Values(DomainWord{CERT_DOMAIN_AUTHORITY, "CertificateAuthority"},
                                           DomainWord{CERT_DOMAIN_VESK, "VESKIdentity"},
                                           DomainWord{CERT_DOMAIN_DOT1X, "DOT1xIdentity"},
                                           DomainWord{CERT_DOMAIN_SYSLOG, "SyslogIdentity"},
                                           DomainWord{CERT_DOMAIN_OTHER, "OtherIdentity"}));

TEST(CertificateDomain, UnknownOrNullWordReadsAsOtherIdentity) {
    for (const char* word : {"", "certificateauthority", "VESKIdentity ", "Unknown"}) {
        EXPECT_EQ(stringToCertificateDomain(word), CERT_DOMAIN_OTHER) << word;
    }
    EXPECT_EQ(stringToCertificateDomain(nullptr), CERT_DOMAIN_OTHER);
}

TEST(CertificateDomain, ValueOutsideTheTableHasTheEmptyWord) {
    EXPECT_STREQ(CertificateDomainToString(static_cast<CertificateDomain>(5)), "");
    EXPECT_STREQ(CertificateDomainToString(static_cast<CertificateDomain>(-1)), "");
}

TEST(CertificateFormat, OnlyPemNamesAFormat) {
    EXPECT_STREQ(CertificateFormatToString(CERT_FORMAT_PEM), "PEM");
    EXPECT_EQ(stringToCertificateFormat("PEM"), CERT_FORMAT_PEM);
    for (const char* word : {"pem", "DER", "", "PEM "}) {
        EXPECT_NE(stringToCertificateFormat(word), CERT_FORMAT_PEM) << word;
        EXPECT_STREQ(CertificateFormatToString(stringToCertificateFormat(word)), "") << word;
    }
    EXPECT_NE(stringToCertificateFormat(nullptr), CERT_FORMAT_PEM);
}

}  // namespace
