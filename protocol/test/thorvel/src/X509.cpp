/*
 * Builds an X.509 version 3 certificate and signs it. The Put methods check their input and write
 * it into one libcrypto certificate made at construction, except PutPrvKey, which keeps the
 * signing key beside it. ExportCert needs both a public key and a signer; it renews the
 * extensions, signs and encodes on each call, so fields may be changed between exports.
 */
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "BioBytes.h"
#include "IntBignum.h"
#include "Thorvel.h"

namespace Tarvinox {

namespace {

struct NameFree {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

// Text of nothing but spaces gives an empty string. The casts are needed because isspace is
// undefined for negative char values.
std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
    return text.substr(begin, end - begin);
}

/// The name of "key = value" attributes joined by ";"; null for an unknown key, an
/// attribute without "=" or no attribute at all.
std::unique_ptr<X509_NAME, NameFree> ParseName(const char* text) {
    std::unique_ptr<X509_NAME, NameFree> name(X509_NAME_new());
    if (!name || text == nullptr) return nullptr;
    const std::string whole = text;
    size_t start = 0;
    // An end position equal to the size still gets a pass, so an empty text or a trailing ";"
    // yields an attribute without "=" and fails. After the last attribute `start` is size + 1,
    // which ends the loop.
    while (start <= whole.size()) {
        const size_t end = std::min(whole.find(';', start), whole.size());
        const std::string attribute = whole.substr(start, end - start);
        start = end + 1;
        // Only the first "=" splits, so "CN = a=b" has the value "a=b".
        const size_t equals = attribute.find('=');
        if (equals == std::string::npos) return nullptr;
        const std::string key = Trimmed(attribute.substr(0, equals));
        const std::string value = Trimmed(attribute.substr(equals + 1));
        // OBJ_txt2nid knows short names, long names and dotted numbers, but libcrypto's name for
        // this attribute is emailAddress, so "E" is mapped by hand.
        const int nid = key == "E" ? NID_pkcs9_emailAddress : OBJ_txt2nid(key.c_str());
        // Length -1 reads up to the terminating null, position -1 appends, and set 0 opens a new
        // name component, so the order of the text is kept.
        if (nid == NID_undef || value.empty() ||
            X509_NAME_add_entry_by_NID(name.get(), nid, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) != 1) {
            return nullptr;
        }
    }
    return name;
}

/// "YYYYMMDDhhmmss" as a time; false for another form or an impossible date.
bool SetTime(ASN1_TIME* time, const char* text) {
    if (text == nullptr) return false;
    const std::string digits = text;
    if (digits.size() != 14) return false;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return false;
    }
    // The "Z" marks UTC. libcrypto checks the date and stores years up to 2049 in the two-digit
    // form that X.509 prescribes.
    return ASN1_TIME_set_string_X509(time, (digits + "Z").c_str()) == 1;
}

}  // namespace

X509::X509() : _cert(X509_new()) {}

X509::~X509() {
    ::X509_free(_cert);
    EVP_PKEY_free(_signer);
}

bool X509::PutIssuer(const char* name) {
    const auto parsed = ParseName(name);
    // The certificate takes a copy of the name, so the parsed one is freed on return.
    return _cert != nullptr && parsed && X509_set_issuer_name(_cert, parsed.get()) == 1;
}

bool X509::PutSubject(const char* name) {
    const auto parsed = ParseName(name);
    return _cert != nullptr && parsed && X509_set_subject_name(_cert, parsed.get()) == 1;
}

bool X509::PutSerNo(const char* serial) {
    if (_cert == nullptr || serial == nullptr || *serial == '\0') return false;
    // BN_dec2bn would accept a minus sign and stop quietly at the first other character, so the
    // whole text is checked beforehand.
    for (const char* digit = serial; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return false;
    }
    BIGNUM* number = nullptr;
    if (BN_dec2bn(&number, serial) == 0) return false;
    ASN1_INTEGER* integer = BN_to_ASN1_INTEGER(number, nullptr);
    BN_free(number);
    const bool set = integer != nullptr && X509_set_serialNumber(_cert, integer) == 1;
    // The certificate has its own copy of the number; freeing null after a failed conversion does
    // nothing.
    ASN1_INTEGER_free(integer);
    return set;
}

bool X509::PutNotBefore(const char* time) {
    // X509_getm_notBefore returns the certificate's own field, which is edited in place.
    return _cert != nullptr && SetTime(X509_getm_notBefore(_cert), time);
}

bool X509::PutNotAfter(const char* time) {
    return _cert != nullptr && SetTime(X509_getm_notAfter(_cert), time);
}

bool X509::PutPubKey(const RSA& key) {
    return _cert != nullptr && key.Key() != nullptr && X509_set_pubkey(_cert, key.Key()) == 1;
}

bool X509::PutPrvKey(const RSA& key) {
    // The new reference is taken before the old one is dropped, so passing the same key again
    // works. Holding it also lets the RSA object go away before the export.
    if (key.Key() == nullptr || EVP_PKEY_up_ref(key.Key()) != 1) return false;
    EVP_PKEY_free(_signer);
    _signer = key.Key();
    return true;
}

bool X509::ExportCert(unsigned char* out, unsigned int* length) {
    if (_cert == nullptr || _signer == nullptr || X509_get0_pubkey(_cert) == nullptr ||
        X509_set_version(_cert, X509_VERSION_3) != 1) {
        return FailOut(out, length);
    }
    // The extensions are made anew on each export, so that _usage may change between them.
    while (X509_get_ext_count(_cert) > 0) X509_EXTENSION_free(X509_delete_ext(_cert, 0));
    X509V3_CTX context;
    // The certificate stands as both issuer and subject. The "hash" identifier below is computed
    // from the subject's public key, so that key must already be set.
    X509V3_set_ctx(&context, _cert, _cert, nullptr, nullptr, 0);
    const bool authority = (_usage & 1u) != 0;
    const char* const extensions[][2] = {
        {"basicConstraints", authority ? "critical,CA:TRUE" : "critical,CA:FALSE"},
        {"keyUsage", authority ? "critical,keyCertSign,cRLSign,digitalSignature"
                               : "critical,digitalSignature,keyEncipherment"},
        {"subjectKeyIdentifier", "hash"},
    };
    for (const auto& extension : extensions) {
        const std::unique_ptr<X509_EXTENSION, ExtensionFree> made(
            X509V3_EXT_nconf(nullptr, &context, extension[0], extension[1]));
        // X509_add_ext stores a copy, so `made` is freed on each pass.
        if (!made || X509_add_ext(_cert, made.get(), -1) != 1) return FailOut(out, length);
    }
    // The signature covers the extensions and has to come after them. X509_sign returns the
    // signature's size, not 1, on success.
    if (X509_sign(_cert, _signer, EVP_sha256()) <= 0) return FailOut(out, length);
    const MemoryBio bio(BIO_new(BIO_s_mem()));
    if (!bio) return FailOut(out, length);
    // An _encoding of 1 selects PEM; other values give DER.
    const int written = _encoding == 1 ? PEM_write_bio_X509(bio.get(), _cert) : i2d_X509_bio(bio.get(), _cert);
    if (written != 1) return FailOut(out, length);
    return CopyOut(bio.get(), out, length);
}

}  // namespace Tarvinox
