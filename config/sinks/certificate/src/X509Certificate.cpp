#include "X509Certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

// Size of the text a validity time is printed into.
constexpr int kTimeBufferSize = 128;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A read-only memory BIO over `text`, which must outlive it.
Bio readerOf(const std::string& text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Refuses every pass phrase request, so an encrypted key never blocks on a terminal.
int noPassPhrase(char*, int, int, void*) {
    return -1;
}

std::string oneLine(const X509_NAME* name) {
    char* text = X509_NAME_oneline(name, nullptr, 0);
    if (!text) return std::string();
    std::string line(text);
    OPENSSL_free(text);
    return line;
}

// The time as ASN1_TIME_print writes it, through a memory BIO.
bool convertASN1TIME(const ASN1_TIME* time, std::string& text) {
    text.clear();
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || ASN1_TIME_print(bio.get(), time) < 1) {
        logger.zqError("ASN1_TIME_print failed or wrote no data.");
        return false;
    }
    char buffer[kTimeBufferSize];
    if (BIO_gets(bio.get(), buffer, sizeof buffer) < 1) {
        logger.zqError("BIO_gets call failed to transfer contents to buf");
        return false;
    }
    text = buffer;
    return true;
}

}  // namespace

void X509Certificate::Free::operator()(X509* certificate) const {
    X509_free(certificate);
}

X509Certificate::X509Certificate(const std::string& pem) {
    Bio bio = readerOf(pem);
    if (bio) _certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, noPassPhrase, nullptr));
    // A failed read leaves its reasons queued; later OpenSSL users must not see them.
    ERR_clear_error();
}

X509Certificate::~X509Certificate() = default;

std::string X509Certificate::subject() const {
    return valid() ? oneLine(X509_get_subject_name(_certificate.get())) : std::string();
}

std::string X509Certificate::issuer() const {
    return valid() ? oneLine(X509_get_issuer_name(_certificate.get())) : std::string();
}

bool X509Certificate::notBefore(std::string& text) const {
    text.clear();
    return valid() && convertASN1TIME(X509_get0_notBefore(_certificate.get()), text);
}

bool X509Certificate::notAfter(std::string& text) const {
    text.clear();
    return valid() && convertASN1TIME(X509_get0_notAfter(_certificate.get()), text);
}

bool X509Certificate::matchesKey(const std::string& keyPem) const {
    if (!valid()) return false;
    Bio bio = readerOf(keyPem);
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassPhrase, nullptr) : nullptr);
    const bool matches = key && X509_check_private_key(_certificate.get(), key.get()) == 1;
    ERR_clear_error();
    return matches;
}
