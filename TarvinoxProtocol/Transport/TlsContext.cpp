#include "TlsContext.h"

#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileRoot.h"
#include "RegularFile.h"

namespace Tarvinox {

namespace {

using boost::asio::ssl::context;

/// The SSL-category error of the last OpenSSL failure, thrown with the step's name.
[[noreturn]] void ThrowSslError(const char* step) {
    unsigned long code = ERR_get_error();
    if (code == 0) code = ERR_PACK(ERR_LIB_SSL, 0, ERR_R_INTERNAL_ERROR);
    throw boost::system::system_error(
        boost::system::error_code(static_cast<int>(code), boost::asio::error::get_ssl_category()), step);
}

/// The SSL-category error that OpenSSL raises for the system's error `error` when it
/// cannot read a file, thrown with the step's name.
[[noreturn]] void ThrowSystemError(int error, const char* step) {
    ERR_clear_error();
    ERR_raise(ERR_LIB_SYS, error);
    ThrowSslError(step);
}

/// Runs `use`, the step `step` that reads the file at `path`; what it throws names the file
/// (`kind` and its path) and the step before the reason, keeping its error code.
template <typename Use>
void Naming(const char* kind, const std::string& path, const char* step, Use use) {
    try {
        use();
    } catch (const boost::system::system_error& e) {
        throw boost::system::system_error(e.code(), std::string(kind) + " " + path + " cannot be used, " + step);
    }
}

}  // namespace

const long TlsContext::kOptions = context::default_workarounds | context::no_sslv2 | context::no_sslv3 |
                                  context::no_tlsv1 | context::no_tlsv1_1 | context::no_compression |
                                  context::single_dh_use | SSL_OP_NO_RENEGOTIATION;

TlsContext::TlsContext() = default;

context& TlsContext::Server() {
    if (!_server) _server = MakeContext(context::tls_server);
    return *_server;
}

context& TlsContext::Client() {
    if (!_client) _client = MakeContext(context::tls_client);
    return *_client;
}

std::unique_ptr<context> TlsContext::MakeContext(context::method method) {
    std::unique_ptr<context> made = std::make_unique<context>(method);
    made->set_options(kOptions);
    if (SSL_CTX_set_min_proto_version(made->native_handle(), TLS1_2_VERSION) != 1) ThrowSslError("context");
    return made;
}

bool TlsContext::Load(const std::string& certFile, const std::string& keyFile, const std::string& dhFile) {
    std::unique_ptr<context> server = MakeContext(context::tls_server);
    // Each file is stamped as it is read, so that a reload follows what was loaded.
    std::vector<FileStamp> stamps(3);
    std::vector<uint8_t> bytes;
    Naming("TLS certificate file", certFile, "use_certificate_chain_file", [&] {
        Read(certFile, false, stamps[0], bytes);
        server->use_certificate_chain(boost::asio::buffer(bytes));
    });
    Naming("TLS key file", keyFile, "use_private_key_file", [&] {
        Read(keyFile, false, stamps[1], bytes);
        server->use_private_key(boost::asio::buffer(bytes), context::pem);
    });
    stamps[2].path = dhFile;
    if (!dhFile.empty()) {
        Naming("TLS Diffie-Hellman parameters file", dhFile, "use_tmp_dh_file", [&] {
            Read(dhFile, true, stamps[2], bytes);
            if (stamps[2].exists) UseDh(*server, bytes);
        });
    }
    const bool dhMissing = !dhFile.empty() && !stamps[2].exists;
    _server = std::move(server);
    _loaded = std::move(stamps);
    return !dhMissing;
}

void TlsContext::Read(const std::string& path, bool mayBeMissing, FileStamp& stamp, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const int file = Open(path, stamp);
    if (file < 0) {
        if (mayBeMissing && !stamp.exists) return;
        ThrowSystemError(errno, "read");
    }
    // One byte past the bound tells a file that holds more.
    const bool read = RegularFile::Read(file, kMaxFileBytes + 1, bytes);
    const int error = read ? EFBIG : errno;
    ::close(file);
    if (!read || bytes.size() > kMaxFileBytes) ThrowSystemError(error, "read");
}

void TlsContext::UseDh(context& target, const std::vector<uint8_t>& bytes) {
    ERR_clear_error();
    BIO* text = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    if (text == nullptr) ThrowSslError("use_tmp_dh_file");
    EVP_PKEY* parameters = PEM_read_bio_Parameters(text, nullptr);
    BIO_free(text);
    if (parameters == nullptr) ThrowSslError("use_tmp_dh_file");
    if (EVP_PKEY_get_base_id(parameters) != EVP_PKEY_DH && EVP_PKEY_get_base_id(parameters) != EVP_PKEY_DHX) {
        EVP_PKEY_free(parameters);
        ERR_raise(ERR_LIB_SSL, SSL_R_BAD_DH_VALUE);
        ThrowSslError("use_tmp_dh_file");
    }
    // On success the context takes the parameters over.
    if (SSL_CTX_set0_tmp_dh_pkey(target.native_handle(), parameters) != 1) {
        EVP_PKEY_free(parameters);
        ThrowSslError("use_tmp_dh_file");
    }
}

bool TlsContext::Changed(const std::string& certFile, const std::string& keyFile, const std::string& dhFile) const {
    return _loaded != std::vector<FileStamp>{Stamp(certFile), Stamp(keyFile), Stamp(dhFile)};
}

int TlsContext::Open(const std::string& path, FileStamp& stamp) {
    stamp = FileStamp();
    stamp.path = path;
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int file = FileRoot::OpenOwn(path);
    const int error = errno;
    struct stat status {};
    if (file >= 0 && ::fstat(file, &status) == 0) stamp.modified = status.st_mtim;
    // A file is missing only when nothing lies at its name: one that cannot be used is
    // there all the same.
    stamp.exists = file >= 0 || (error != ENOENT && error != ENOTDIR);
    errno = error;
    return file;
}

TlsContext::FileStamp TlsContext::Stamp(const std::string& path) {
    FileStamp stamp;
    const int file = Open(path, stamp);
    if (file >= 0) ::close(file);
    return stamp;
}

bool TlsContext::FileStamp::operator==(const FileStamp& other) const {
    return path == other.path && exists == other.exists && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

}  // namespace Tarvinox
