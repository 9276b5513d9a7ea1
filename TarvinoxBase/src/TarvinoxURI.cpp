/*
 * Turns a URI text into its parts and a resolved socket address. Put clears the previous result,
 * lets SplitUri take the text apart, copies the parts and then resolves the host, if there is one.
 * The socket address is either null or a pointer into this object's own _socketHost, so it must
 * not outlive the object.
 */
#include "TarvinoxURI.h"

#include <cstring>

#include "TarvinoxStatus.h"
#include "UriSplit.h"

namespace Tarvinox {

TarvinoxURI::TarvinoxURI() {
    Init();
}

TarvinoxURI::~TarvinoxURI() {
    Reset();
}

TarvinoxURI::TarvinoxURI(const TarvinoxURI& other) : TarvinoxLoggable(other) {
    *this = other;
}

TarvinoxURI& TarvinoxURI::operator=(const TarvinoxURI& other) {
    if (this == &other) return *this;
    TarvinoxLoggable::operator=(other);
    _host = other._host;
    _path = other._path;
    _user = other._user;
    _userPass = other._userPass;
    _ipv4Address = other._ipv4Address;
    _port = other._port;
    _scheme = other._scheme;
    _scopeId = other._scopeId;
    _socketHost = other._socketHost;
    // The pointer is aimed at this object's copy; taking the other's would leave it dangling once
    // that one is gone.
    _socketAddress = other._socketAddress ? reinterpret_cast<const sockaddr*>(&_socketHost._socketAddress)
                                          : nullptr;
    return *this;
}

// The text members are left alone here, which is why Put clears them itself.
void TarvinoxURI::Init() {
    _ipv4Address = 0;
    _port = 0;
    _scheme = kSchemeNone;
    _socketAddress = nullptr;
    _scopeId = 0;
}

void TarvinoxURI::Reset() {
    Init();
}

int TarvinoxURI::Put(const std::string& uri) {
    _host.clear();
    _path.clear();
    _user.clear();
    _userPass.clear();
    Init();
    _socketHost.Reset();

    UriParts parts;
    const bool wellFormed = SplitUri(uri, parts);
    _scheme = parts.scheme;
    _port = parts.port;
    _path = parts.path;
    _user = parts.user;
    _userPass = parts.userPass;
    // Checked after the copying, so a malformed URI still leaves the parts read before the error.
    if (!wellFormed) return kTarvinoxFailure;

    if (!parts.host.empty()) {
        if (parts.bracketed) {
            LogWithDetail(_log, TarvinoxLog::kInfo, "h = ", parts.host.c_str());
        } else {
            _host = parts.host;
        }
        // On failure the parts stay set, but the socket address is still null from Init.
        if (Resolve(parts.host) < 0) return kTarvinoxFailure;
        if (!parts.bracketed) _ipv4Address = _socketHost._ipv4Address;
        _socketAddress = reinterpret_cast<const sockaddr*>(&_socketHost._socketAddress);
    }
    _socketHost._port = _port;
    _scopeId = _socketHost._scopeId;
    return kTarvinoxSuccess;
}

const struct sockaddr* TarvinoxURI::GetIPGenAddr() const {
    return _socketAddress;
}

int TarvinoxURI::Resolve(const std::string& host) {
    std::memset(_socketHost._hostName, 0, sizeof _socketHost._hostName);
    // string::copy adds no terminator; the zeroing before it ends a shorter name. A longer one is
    // cut.
    host.copy(_socketHost._hostName, SocketHost::kMaxHostName);
    return _socketHost.GetHostByNamev6();
}

}  // namespace Tarvinox
