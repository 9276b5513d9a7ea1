#pragma once

#include <string>
#include <sys/socket.h>

#include "SocketHost.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// Splits a URI text into scheme, user information, host, port and path, and resolves the
/// host. Resolution blocks the caller; one thread uses an object at a time.
class TarvinoxURI : public TarvinoxLoggable {
public:
    /// Scheme codes kept in _scheme.
    static constexpr unsigned char kSchemeNone = 0;   ///< nothing parsed
    static constexpr unsigned char kSchemeMail = 3;   ///< "user@host", port 25
    static constexpr unsigned char kSchemeHttp = 5;   ///< "http://" or "host:port", port 80
    static constexpr unsigned char kSchemeHttps = 6;  ///< "https://", port 443
    static constexpr unsigned char kSchemeFile = 7;   ///< "file://" or a bare path, port 0
    static constexpr unsigned char kSchemeSsh = 9;    ///< "ssh://", port 22

    /// Longest text Put accepts.
    static constexpr size_t kMaxLength = 255;

    TarvinoxURI();
    ~TarvinoxURI();
    /// A copy's socket address points into its own socket host.
    TarvinoxURI(const TarvinoxURI& other);
    TarvinoxURI& operator=(const TarvinoxURI& other);

    /// Clears the address, port, scheme and scope; the texts stay.
    void Init();
    void Reset();

    /// Clears every field, then parses `uri` and resolves its host. kTarvinoxFailure for an
    /// empty text, one longer than kMaxLength, one holding a control character, an unclosed
    /// "[", a port above 65535, or a host that does not resolve; the fields then hold what
    /// was parsed so far. A "file://" text or one
    /// with neither ":" nor "@" is a path and resolves nothing.
    int Put(const std::string& uri);
    /// The resolved socket address; null until a host was resolved.
    const struct sockaddr* GetIPGenAddr() const;

    std::string _host;                     ///< host text (not set for a bracketed host)
    std::string _path;                     ///< from the first "/" after the host
    std::string _user;                     ///< user information before its first ":"
    std::string _userPass;                 ///< user information after its first ":"
    unsigned int _ipv4Address;             ///< resolved IPv4 address, host byte order
    unsigned short _port;                  ///< the given port or the scheme's default
    unsigned char _scheme;                 ///< one of the kScheme codes
    const struct sockaddr* _socketAddress; ///< into _socketHost once a host resolved
    unsigned int _scopeId;                 ///< IPv6 scope id of the resolved address
    SocketHost _socketHost;                ///< does the resolution

private:
    int Resolve(const std::string& host);
};

}  // namespace Tarvinox
