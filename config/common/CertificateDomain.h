#pragma once

// The certificate domains and formats of the certificate store, with their texts as they
// travel in the "certificate" domain of the configuration document. One copy of this code
// serves the certificate sink and the client library.

/// Where an installed certificate is used. The values are those of the document's tables.
enum CertificateDomain : int {
    CertificateAuthority = 0,  ///< a trusted certificate authority
    VESKIdentity = 1,          ///< the device's identity for the control protocol
    DOT1xIdentity = 2,         ///< the client identity of IEEE 802.1X port authentication
    SyslogIdentity = 3,        ///< the client identity of remote logging over TLS
    OtherIdentity = 4,         ///< any other identity; also every unknown domain text
};

/// Number of rows of CertificateDomainStrings.
constexpr int CERTIFICATE_DOMAIN_COUNT = 5;

/// Encodings of a certificate text.
enum CertificateFormat : int {
    PEM = 0,
};

/// Number of rows of CertificateFormatStrings; stringToCertificateFormat gives this value
/// for a text that names no format.
constexpr int CERTIFICATE_FORMAT_COUNT = 1;

/// "CertificateAuthority", "VESKIdentity", "DOT1xIdentity", "SyslogIdentity",
/// "OtherIdentity", indexed by CertificateDomain.
extern const char* const CertificateDomainStrings[CERTIFICATE_DOMAIN_COUNT];
/// "PEM", indexed by CertificateFormat.
extern const char* const CertificateFormatStrings[CERTIFICATE_FORMAT_COUNT];

/// The text of `domain`; an empty text for a value outside the table.
const char* CertificateDomainToString(CertificateDomain domain);
/// The text of `format`; an empty text for a value outside the table.
const char* CertificateFormatToString(CertificateFormat format);
/// The domain whose text equals `text`; OtherIdentity for any other text and for null.
CertificateDomain stringToCertificateDomain(const char* text);
/// PEM for the text "PEM"; CERTIFICATE_FORMAT_COUNT (a value naming no format) for any
/// other text and for null.
CertificateFormat stringToCertificateFormat(const char* text);
