#include "StoreTrust.h"

#include <dirent.h>
#include <memory>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "FileReader.h"

namespace {

// Far above any certificate file, bundles included.
constexpr size_t kMaxCertificateFileBytes = 4 * 1024 * 1024;

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

void freeCertificates(STACK_OF(X509)* certificates) {
    sk_X509_pop_free(certificates, X509_free);
}
using Certificates =
    std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeCertificates>>;

bool endsWith(const std::string& name, const char* suffix) {
    const std::string end(suffix);
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Whether c_rehash takes `content` for a certificate file: a line opens a certificate.
bool holdsCertificate(const std::string& content) {
    for (const char* header : {"-----BEGIN CERTIFICATE-----", "-----BEGIN X509 CERTIFICATE-----",
                               "-----BEGIN TRUSTED CERTIFICATE-----"}) {
        for (size_t at = content.find(header); at != std::string::npos;
             at = content.find(header, at + 1))
            if (at == 0 || content[at - 1] == '\n') return true;
    }
    return false;
}

// The first certificate of `content`, which c_rehash hashes, or null.
Certificate firstCertificate(const std::string& content) {
    Bio bio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    if (!bio) return nullptr;
    return Certificate(PEM_read_bio_X509_AUX(bio.get(), nullptr, nullptr, nullptr));
}

// Whether a lookup in the hash links of `store`, as a verification makes it, finds
// `certificate`. A store of its own for each lookup: what one lookup loaded must not serve
// another.
bool foundThroughLinks(const std::string& store, X509* certificate) {
    Store trust(X509_STORE_new());
    if (!trust) return false;
    X509_LOOKUP* lookup = X509_STORE_add_lookup(trust.get(), X509_LOOKUP_hash_dir());
    if (!lookup || X509_LOOKUP_add_dir(lookup, store.c_str(), X509_FILETYPE_PEM) != 1) return false;
    StoreContext context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), trust.get(), nullptr, nullptr) != 1)
        return false;
    const Certificates found(
        X509_STORE_CTX_get1_certs(context.get(), X509_get_subject_name(certificate)));
    for (int i = 0; found && i < sk_X509_num(found.get()); ++i)
        if (X509_cmp(sk_X509_value(found.get(), i), certificate) == 0) return true;
    return false;
}

}  // namespace

bool StoreTrust::complete(const std::string& store, std::vector<std::string>& unlinked) {
    unlinked.clear();
    DIR* dir = opendir(store.c_str());
    if (!dir) {
        unlinked.push_back(store);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        if (!endsWith(name, ".pem") && !endsWith(name, ".crt") && !endsWith(name, ".cer")) continue;
        // What cannot be read (a dangling link, no regular file) c_rehash cannot link either.
        std::string content;
        if (!FileReader::read(store + name, content, kMaxCertificateFileBytes) ||
            !holdsCertificate(content))
            continue;
        const Certificate certificate = firstCertificate(content);
        if (certificate && !foundThroughLinks(store, certificate.get())) unlinked.push_back(name);
    }
    return unlinked.empty();
}
