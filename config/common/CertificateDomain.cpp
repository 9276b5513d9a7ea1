#include "CertificateDomain.h"

#include <cstring>

const char* const CertificateDomainStrings[CERTIFICATE_DOMAIN_COUNT] = {
    "CertificateAuthority", "VESKIdentity", "DOT1xIdentity", "SyslogIdentity", "OtherIdentity",
};

const char* const CertificateFormatStrings[CERTIFICATE_FORMAT_COUNT] = {
    "PEM",
};

namespace {

// Index of the first row equal to `text`, or `count` when none is.
int findRow(const char* const* table, int count, const char* text) {
    if (!text) return count;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(table[i], text) == 0) return i;
    return count;
}

}  // namespace

const char* CertificateDomainToString(CertificateDomain domain) {
    const int row = static_cast<int>(domain);
    return row >= 0 && row < CERTIFICATE_DOMAIN_COUNT ? CertificateDomainStrings[row] : "";
}

const char* CertificateFormatToString(CertificateFormat format) {
    const int row = static_cast<int>(format);
    return row >= 0 && row < CERTIFICATE_FORMAT_COUNT ? CertificateFormatStrings[row] : "";
}

CertificateDomain stringToCertificateDomain(const char* text) {
    const int row = findRow(CertificateDomainStrings, CERTIFICATE_DOMAIN_COUNT, text);
    return row < CERTIFICATE_DOMAIN_COUNT ? static_cast<CertificateDomain>(row) : OtherIdentity;
}

CertificateFormat stringToCertificateFormat(const char* text) {
    return static_cast<CertificateFormat>(
        findRow(CertificateFormatStrings, CERTIFICATE_FORMAT_COUNT, text));
}
