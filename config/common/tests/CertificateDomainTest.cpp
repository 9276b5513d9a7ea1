#include <gtest/gtest.h>

#include <string>

#include "CertificateDomain.h"

namespace {

struct DomainRow {
    CertificateDomain domain;
    const char* text;
};

const DomainRow kDomains[] = {
    {CertificateAuthority, "CertificateAuthority"},
    {VESKIdentity, "VESKIdentity"},
    {DOT1xIdentity, "DOT1xIdentity"},
    {SyslogIdentity, "SyslogIdentity"},
    {OtherIdentity, "OtherIdentity"},
};

TEST(CertificateDomainTable, EachDomainHasItsDocumentTextBothWays) {
    for (const DomainRow& row : kDomains) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(CertificateDomainStrings[row.domain], row.text);
        EXPECT_STREQ(CertificateDomainToString(row.domain), row.text);
        EXPECT_EQ(stringToCertificateDomain(row.text), row.domain);
    }
}

TEST(CertificateDomainTable, UnknownTextsAreOtherIdentities) {
    for (const char* text : {"", "dot1xidentity", "DOT1xIdentity ", "PEM", "CertificateAuthorit"})
        EXPECT_EQ(stringToCertificateDomain(text), OtherIdentity) << text;
    EXPECT_EQ(stringToCertificateDomain(nullptr), OtherIdentity);
}

TEST(CertificateDomainTable, ValuesOutsideTheTableHaveAnEmptyText) {
    EXPECT_STREQ(CertificateDomainToString(static_cast<CertificateDomain>(5)), "");
    EXPECT_STREQ(CertificateDomainToString(static_cast<CertificateDomain>(-1)), "");
}

TEST(CertificateFormatTable, OnlyPemNamesAFormat) {
    EXPECT_STREQ(CertificateFormatStrings[PEM], "PEM");
    EXPECT_STREQ(CertificateFormatToString(PEM), "PEM");
    EXPECT_EQ(stringToCertificateFormat("PEM"), PEM);
    for (const char* text : {"pem", "DER", "", "PEM\n"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(stringToCertificateFormat(text), PEM);
        EXPECT_STREQ(CertificateFormatToString(stringToCertificateFormat(text)), "");
    }
    EXPECT_NE(stringToCertificateFormat(nullptr), PEM);
}

}  // namespace
