#pragma once

#include <string>

namespace Tarvinox {

/// What a URI text says, before any name is resolved.
struct UriParts {
    unsigned char scheme = 0;
    unsigned short port = 0;
    bool bracketed = false;  ///< the host was written in brackets ("[fe80::1%eth0]")
    std::string host;        ///< empty when the text names no host
    std::string path;
    std::string user;
    std::string userPass;
};

/// Splits `uri` into `parts` (see TarvinoxURI::Put). False for an empty text, one longer
/// than TarvinoxURI::kMaxLength, one holding a control character, an unclosed "[", or a
/// port above 65535; `parts` then holds what was read so far.
bool SplitUri(const std::string& uri, UriParts& parts);

}  // namespace Tarvinox
