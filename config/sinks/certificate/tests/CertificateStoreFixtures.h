#pragma once

// What the certificate sink's sandbox tests start from: an empty store, and authority
// entries as a change gives them.

#include <filesystem>
#include <string>

#include <json/value.h>

#include "CertificatePaths.h"
#include "ConfigConstants.h"

namespace taskortest {

/// Empties the store folder and forgets the sink's record of installed authorities.
inline void emptyStoreFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(CERTS_DIR, ignored);
    std::filesystem::create_directories(CERTS_DIR);
    std::filesystem::remove_all(INSTALLED_AUTHORITIES_PATH, ignored);
}

/// An entry of the "authorities" list.
inline Json::Value authority(const std::string& id, const std::string& certificateValue) {
    Json::Value entry;
    entry["id"] = id;
    entry["domain"] = "CertificateAuthority";
    entry["format"] = "PEM";
    entry["certificateValue"] = certificateValue;
    return entry;
}

}  // namespace taskortest
