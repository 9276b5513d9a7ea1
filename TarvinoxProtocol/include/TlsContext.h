#pragma once

#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace Tarvinox {

/// The TLS contexts of one transport: a server context for accepted connections, which
/// carries the certificate chain, private key and Diffie-Hellman parameters, and a client
/// context for outgoing connections. Both allow TLS 1.2 and later only, refuse
/// renegotiation and compression, use the library's default ciphers and verify no peer.
class TlsContext {
public:
    /// Options set on both contexts, besides the TLS 1.2 minimum.
    static const long kOptions;
    /// The most a TLS file may hold: a certificate chain, a key or DH parameters in PEM
    /// take a few KiB. A larger file cannot be used.
    static constexpr std::size_t kMaxFileBytes = 512 * 1024;

    /// Creates no context yet: each is built, without files, when it is first taken, so
    /// that a transport without TLS never pays for OpenSSL's setup.
    TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    /// Builds a new server context from the files (PEM; `dhFile` may be empty) and puts it
    /// in place of the current one. Each file is read whole into memory, as
    /// FileRoot::OpenOwn opens it: a path inside the working directory beneath it, no part
    /// of it leading out; any other by its name; a regular file only, never waited on, of
    /// kMaxFileBytes at most. A `dhFile` that does not exist is left out, as an empty one
    /// is (only the finite-field DHE ciphers of TLS 1.2 need it); false tells so. Throws
    /// system_error in the SSL category naming the file and its failing step
    /// ("use_certificate_chain_file", "use_private_key_file", "use_tmp_dh_file", this one
    /// for a DH file that exists but does not load), with the system's error for a file
    /// that cannot be read so (EXDEV: it leads out; EFBIG: too large); the current context
    /// then stays as it was.
    bool Load(const std::string& certFile, const std::string& keyFile, const std::string& dhFile);
    /// True when no Load succeeded yet, when a path differs from the last successful Load
    /// or when one of those files, as Load would open it, was modified (or appeared,
    /// vanished or became one that cannot be opened) since.
    bool Changed(const std::string& certFile, const std::string& keyFile, const std::string& dhFile) const;

    /// The context of accepted connections; replaced by each successful Load, so take it
    /// anew for every socket. Throws system_error "context" when OpenSSL cannot build it.
    boost::asio::ssl::context& Server();
    /// The context of outgoing connections; throws as Server() does.
    boost::asio::ssl::context& Client();

private:
    /// What a file looked like when it was loaded.
    struct FileStamp {
        std::string path;
        bool exists = false;
        timespec modified{};
        bool operator==(const FileStamp& other) const;
    };
    /// What the file at `path` looks like now, opened as Load opens it.
    static FileStamp Stamp(const std::string& path);
    /// The file at `path` opened for reading as Load opens it (-1 with errno when it cannot
    /// be; an empty path names none), and `stamp` taken from what was opened.
    static int Open(const std::string& path, FileStamp& stamp);
    /// The file at `path` read whole into `bytes`, `stamp` taken from the file read. Throws
    /// as Load does when it cannot be opened, or holds more than kMaxFileBytes; when
    /// `mayBeMissing`, a file that does not exist leaves `bytes` empty instead, and
    /// `stamp` tells so.
    static void Read(const std::string& path, bool mayBeMissing, FileStamp& stamp, std::vector<uint8_t>& bytes);
    static std::unique_ptr<boost::asio::ssl::context> MakeContext(boost::asio::ssl::context::method method);
    /// Puts the DH parameters in PEM `bytes` into `context`.
    static void UseDh(boost::asio::ssl::context& context, const std::vector<uint8_t>& bytes);

    std::unique_ptr<boost::asio::ssl::context> _server;  ///< null until first taken or loaded
    std::unique_ptr<boost::asio::ssl::context> _client;  ///< null until first taken
    std::vector<FileStamp> _loaded;  ///< certificate, key, DH file of the last successful Load
};

}  // namespace Tarvinox
