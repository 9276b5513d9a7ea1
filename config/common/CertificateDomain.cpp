#include "CertificateDomain.h"

#include <cstring>

const char* const CertificateDomainStrings[CERT_DOMAIN_COUNT] = {
    "CertificateAuthority", "VESKIdentity", "DOT1xIdentity", "SyslogIdentity", "OtherIdentity",
};

const char* const CertificateFormatStrings[CERT_FORMAT_COUNT] = {"PEM"};

const char* CertificateDomainToString(CertificateDomain domain) {
    if (domain < 0 || domain >= CERT_DOMAIN_COUNT) return "";
    return CertificateDomainStrings[domain];
}

CertificateDomain stringToCertificateDomain(const char* text) {
    if (text != nullptr) {
        for (int i = 0; i < CERT_DOMAIN_COUNT; ++i) {
            if (std::strcmp(text, CertificateDomainStrings[i]) == 0) {
                return static_cast<CertificateDomain>(i);
            }
        }
    }
    return CERT_DOMAIN_OTHER;
}

const char* CertificateFormatToString(CertificateFormat format) {
    if (format < 0 || format >= CERT_FORMAT_COUNT) return "";
    return CertificateFormatStrings[format];
}

CertificateFormat stringToCertificateFormat(const char* text) {
    if (text != nullptr && std::strcmp(text, CertificateFormatStrings[CERT_FORMAT_PEM]) == 0) {
        return CERT_FORMAT_PEM;
    }
    return CERT_FORMAT_UNKNOWN;
}
