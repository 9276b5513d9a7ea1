/*
 * Maps a domain text to the place its certificate and key are kept, and judges whether an id may
 * form part of a file name. The two fixed-file functions write `path` for their own domains alone,
 * so a caller puts the default name in first and lets them override it.
 */
#include "CertificatePaths.h"

#include "CertificateDomain.h"
#include "ConfigConstants.h"

namespace {

constexpr size_t kMaxIdLength = 64;

bool isIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

}  // namespace

void domainToPath(std::string domain, std::string& path) {
    switch (stringToCertificateDomain(domain.c_str())) {
    case CERT_DOMAIN_VESK:
        path = VESK_CERTS_DIR;
        break;
    case CERT_DOMAIN_DOT1X:
        path = DOT1X_CERTS_DIR;
        break;
    case CERT_DOMAIN_SYSLOG:
        path = SYSLOG_CERTS_DIR;
        break;
    // Authorities have no folder of their own here; they share that of the other identities.
    case CERT_DOMAIN_AUTHORITY:
    case CERT_DOMAIN_OTHER:
        path = OTHER_CERTS_DIR;
        break;
    }
}

void domainToFixedFile(std::string domain, std::string& path) {
    switch (stringToCertificateDomain(domain.c_str())) {
    case CERT_DOMAIN_DOT1X:
        path = DOT1X_CLIENT_CERT_PATH;
        break;
    case CERT_DOMAIN_SYSLOG:
        path = SYSLOG_CLIENT_CERT_PATH;
        break;
    default:
        break;
    }
}

void domainToFixedFilePrivate(std::string domain, std::string& path) {
    switch (stringToCertificateDomain(domain.c_str())) {
    case CERT_DOMAIN_DOT1X:
        path = DOT1X_CLIENT_KEY_PATH;
        break;
    case CERT_DOMAIN_SYSLOG:
        path = SYSLOG_CLIENT_KEY_PATH;
        break;
    default:
        break;
    }
}

bool validCertificateId(const std::string& id) {
    // Single dots are allowed, so a pair needs its own test: "a.b" passes, "a..b" does not. A
    // slash fails the character test below.
    if (id.empty() || id.size() > kMaxIdLength || id.find("..") != std::string::npos) return false;
    for (char c : id)
        if (!isIdCharacter(c)) return false;
    return true;
}
