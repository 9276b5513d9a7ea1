#pragma once

// One X.509 certificate read from PEM text with OpenSSL, and what the store keeps of it:
// subject, issuer and validity dates, and whether a private key belongs to it.

#include <memory>
#include <string>

typedef struct x509_st X509;

class X509Certificate {
public:
    /// Reads the first certificate of `pem`; valid() tells whether there was one.
    explicit X509Certificate(const std::string& pem);
    ~X509Certificate();
    X509Certificate(const X509Certificate&) = delete;
    X509Certificate& operator=(const X509Certificate&) = delete;

    /// Whether a certificate was read.
    bool valid() const { return _certificate != nullptr; }

    /// Subject and issuer in OpenSSL's one-line form ("/C=DE/O=.../CN=..."); empty for an
    /// invalid certificate.
    std::string subject() const;
    std::string issuer() const;
    /// Start and end of validity as ASN1_TIME_print writes them ("Jan  2 03:04:05 2025
    /// GMT"). False, with `text` empty and the reason logged, when the time cannot be
    /// printed.
    bool notBefore(std::string& text) const;
    bool notAfter(std::string& text) const;

    /// Whether `keyPem` holds an unencrypted private key that belongs to this certificate.
    /// A key protected by a pass phrase never matches: nothing asks for one.
    bool matchesKey(const std::string& keyPem) const;

private:
    struct Free {
        void operator()(X509* certificate) const;
    };
    std::unique_ptr<X509, Free> _certificate;
};
