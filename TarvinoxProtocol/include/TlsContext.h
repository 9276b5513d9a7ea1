#pragma once

#include <boost/asio/ssl/context.hpp>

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

    /// Creates no context yet: each is built, without files, when it is first taken, so
    /// that a transport without TLS never pays for OpenSSL's setup.
    TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    /// Builds a new server context from the files (PEM; `dhFile` may be empty) and puts it
    /// in place of the current one. A `dhFile` that does not exist is left out, as an
    /// empty one is (only the finite-field DHE ciphers of TLS 1.2 need it); false tells so. Throws system_error in the SSL category with the failing step
    /// ("use_certificate_chain_file", "use_private_key_file", "use_tmp_dh_file", this one
    /// for a DH file that exists but does not load); the current context then stays as it
    /// was.
    bool Load(const std::string& certFile, const std::string& keyFile, const std::string& dhFile);
    /// True when no Load succeeded yet, when a path differs from the last successful Load
    /// or when one of those files was modified (or appeared or vanished) since.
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
    static FileStamp Stamp(const std::string& path);
    static std::unique_ptr<boost::asio::ssl::context> MakeContext(boost::asio::ssl::context::method method);
    static void UseDhFile(boost::asio::ssl::context& context, const std::string& dhFile);

    std::unique_ptr<boost::asio::ssl::context> _server;  ///< null until first taken or loaded
    std::unique_ptr<boost::asio::ssl::context> _client;  ///< null until first taken
    std::vector<FileStamp> _loaded;  ///< certificate, key, DH file of the last successful Load
};

}  // namespace Tarvinox
