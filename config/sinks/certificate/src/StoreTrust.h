#pragma once

// Whether the certificate store trusts what it holds: each certificate file in it, as
// c_rehash picks them (names ending in ".pem", ".crt" or ".cer", holding a certificate), is
// found by OpenSSL through the store's hash links, as any program verifying against the
// store finds it. c_rehash's own exit status is no proof: it ends with 0 when it could not
// make a link (a store out of room, say).

#include <string>
#include <vector>

class StoreTrust {
public:
    StoreTrust() = delete;

    /// Whether every certificate file of the folder `store` (ending in "/") is found through
    /// its hash links: true; false with the names of those that are not in `unlinked`.
    static bool complete(const std::string& store, std::vector<std::string>& unlinked);
};
