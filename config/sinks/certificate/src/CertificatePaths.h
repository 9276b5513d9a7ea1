#pragma once

// Where the certificate store files an entry: the folder of its domain, and the fixed
// files of the domains whose programs read one known path. Every name built here from an
// entry's id stays inside the store, because only ids that pass validCertificateId are
// ever used.

#include <string>

#include "ConfigConstants.h"

/// The sink's record of the authority files it installed in CERTS_PATH, kept in its data
/// folder.
const std::string INSTALLED_AUTHORITIES_PATH = DATA_DIR + CERTS_DIR + "installed-authorities";
/// Lies in the same folder while the store's hash links may not agree with its files.
const std::string STORE_REHASH_MARK_PATH = DATA_DIR + CERTS_DIR + "rehash-pending";

/// Sets `path` to the folder of the domain text `domain` (an unknown text counts as
/// "OtherIdentity").
void domainToPath(std::string domain, std::string& path);
/// Replaces `path` by the fixed certificate file of "DOT1xIdentity" and "SyslogIdentity";
/// leaves it alone for every other domain.
void domainToFixedFile(std::string domain, std::string& path);
/// The same with the fixed key file.
void domainToFixedFilePrivate(std::string domain, std::string& path);

/// Whether `id` may name files: 1 to 64 letters, digits, "_", "." or "-", without "..".
bool validCertificateId(const std::string& id);
