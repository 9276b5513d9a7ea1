#pragma once

// Certificate domains and formats, and the words under which they travel in the
// "certificate" domain of the configuration document ("domain" and "format" of each
// entry). The certificate sink and the client library both use this one table, so a word
// written by one is read the same way by the other.

/// What a certificate is for. Domain 0 is a certificate authority; the others are identity
/// certificates, which carry a private key.
enum CertificateDomain : int {
    CERT_DOMAIN_AUTHORITY = 0,  ///< "CertificateAuthority"
    CERT_DOMAIN_VESK = 1,       ///< "VESKIdentity"
    CERT_DOMAIN_DOT1X = 2,      ///< "DOT1xIdentity"
    CERT_DOMAIN_SYSLOG = 3,     ///< "SyslogIdentity"
    CERT_DOMAIN_OTHER = 4,      ///< "OtherIdentity"
};

/// Number of entries of CertificateDomainStrings.
constexpr int CERT_DOMAIN_COUNT = 5;

/// Encoding of a certificate's text.
enum CertificateFormat : int {
    CERT_FORMAT_PEM = 0,      ///< "PEM"
    CERT_FORMAT_UNKNOWN = 1,  ///< what a format word other than "PEM" reads as; names no format
};

/// Number of entries of CertificateFormatStrings.
constexpr int CERT_FORMAT_COUNT = 1;

/// Words of the domains, indexed by CertificateDomain.
extern const char* const CertificateDomainStrings[CERT_DOMAIN_COUNT];
/// Words of the formats, indexed by CertificateFormat.
extern const char* const CertificateFormatStrings[CERT_FORMAT_COUNT];

/// The domain's word; the empty text for a value outside the table.
const char* CertificateDomainToString(CertificateDomain domain);
/// The domain whose word equals `text`; CERT_DOMAIN_OTHER when none does (or text is null).
CertificateDomain stringToCertificateDomain(const char* text);
/// The format's word; the empty text for a value outside the table.
const char* CertificateFormatToString(CertificateFormat format);
/// CERT_FORMAT_PEM for "PEM"; CERT_FORMAT_UNKNOWN for any other text (or null).
CertificateFormat stringToCertificateFormat(const char* text);
