/*
 * Splits a URI text into scheme, user information, host, port and path without any lookup. A known
 * prefix decides the scheme and default port; otherwise the presence of ":" or "@" does, and a
 * text with neither is a file path. What remains is cut at the first "/", then at the last "@"
 * before it, then into host and port. The parts are filled as the scan goes, so a false return can
 * leave some of them set.
 */
#include "UriSplit.h"

#include <cctype>
#include <cstring>

#include "TarvinoxURI.h"

namespace Tarvinox {

namespace {

struct Scheme {
    const char* prefix;
    unsigned char code;
    unsigned short port;
    bool hasAuthority;
};

// Prefixes are compared exactly, case included. An entry without an authority hands everything
// after its prefix to the path.
const Scheme kSchemes[] = {
    {"http://", TarvinoxURI::kSchemeHttp, 80, true},
    {"https://", TarvinoxURI::kSchemeHttps, 443, true},
    {"ssh://", TarvinoxURI::kSchemeSsh, 22, true},
    {"file://", TarvinoxURI::kSchemeFile, 0, false},
};

constexpr unsigned long kUriSplitHighestPort = 65535;

// A port text is read up to its first non-digit; no digits read as port 0.
bool ReadPort(const std::string& text, unsigned short& port) {
    unsigned long value = 0;
    for (size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        // Checked at each digit, so a long run of digits is refused before the value can overflow:
        // 65535 passes, 65536 does not.
        if (value > kUriSplitHighestPort) return false;
    }
    port = static_cast<unsigned short>(value);
    return true;
}

}  // namespace

bool SplitUri(const std::string& uri, UriParts& parts) {
    parts = UriParts();
    if (uri.empty() || uri.size() > TarvinoxURI::kMaxLength) return false;
    // A URI holds no control characters; one here would cut the host name short or
    // break the log line that names the host.
    for (const char c : uri)
        if (std::iscntrl(static_cast<unsigned char>(c))) return false;

    size_t start = std::string::npos;
    for (const Scheme& scheme : kSchemes) {
        const size_t length = std::strlen(scheme.prefix);
        if (uri.compare(0, length, scheme.prefix) != 0) continue;
        parts.scheme = scheme.code;
        parts.port = scheme.port;
        if (!scheme.hasAuthority) {
            parts.path = uri.substr(length);
            return true;
        }
        start = length;
        break;
    }
    if (start == std::string::npos) {
        // The colon is tested before the "@": "user@host" is mail on port 25, while "user@host:81"
        // is HTTP with a user and port 81.
        const size_t at = uri.find('@');
        if (uri.find(':') != std::string::npos) {
            parts.scheme = TarvinoxURI::kSchemeHttp;
            parts.port = 80;
            start = 0;
        } else if (at != std::string::npos) {
            // A mail address: the mailbox before the "@" is not kept.
            parts.scheme = TarvinoxURI::kSchemeMail;
            parts.port = 25;
            start = at + 1;
        } else {
            parts.scheme = TarvinoxURI::kSchemeFile;
            parts.path = uri;
            return true;
        }
    }

    // The authority ends at the first "/", which begins the path. User information ends
    // at the authority's last "@".
    const size_t slash = uri.find('/', start);
    const size_t authorityEnd = slash == std::string::npos ? uri.size() : slash;
    size_t hostStart = start;
    const size_t at = authorityEnd > start ? uri.rfind('@', authorityEnd - 1) : std::string::npos;
    if (at != std::string::npos && at >= start) {
        const std::string userInfo = uri.substr(start, at - start);
        const size_t colon = userInfo.find(':');
        parts.user = userInfo.substr(0, colon);
        if (colon != std::string::npos) parts.userPass = userInfo.substr(colon + 1);
        hostStart = at + 1;
    }
    if (slash != std::string::npos) parts.path = uri.substr(slash);
    const std::string hostPart = uri.substr(hostStart, authorityEnd - hostStart);

    std::string portText;
    // Brackets keep the colons of an IPv6 address out of the port search: "[a::b]:81" gives host
    // "a::b" and port text "81". Without a closing bracket the URI is refused; text after it that
    // does not start with ":" is ignored.
    const size_t open = hostPart.find('[');
    if (open != std::string::npos) {
        const size_t close = hostPart.find(']', open);
        if (close == std::string::npos) return false;
        parts.bracketed = true;
        parts.host = hostPart.substr(open + 1, close - open - 1);
        if (close + 1 < hostPart.size() && hostPart[close + 1] == ':') portText = hostPart.substr(close + 2);
    } else {
        const size_t colon = hostPart.find(':');
        parts.host = hostPart.substr(0, colon);
        if (colon != std::string::npos) portText = hostPart.substr(colon + 1);
    }
    return portText.empty() || ReadPort(portText, parts.port);
}

}  // namespace Tarvinox
