#pragma once

// The "certificates" property of the certificate domain: identity certificates with their
// private keys, filed by the domain that uses them.

#include <string>

#include <json/value.h>

class IConfigSink;

/// Property handler of "certificates": applies the list `value` (the client sends the whole
/// list; an entry with an empty certificate or key value deletes that file) and replaces
/// `stored`["certificates"] by the entries now installed. Always 0.
int certificates(Json::Value& stored, Json::Value& value, IConfigSink* sink, ...);

/// Makes the folder `path` and the folders above it as "mkdir -p" does, with mode 0755
/// whatever the umask; 0.
int createFolder(const std::string& path);
/// Sets `path` to the folder of the entry's domain and creates the folder (0755) with its
/// "private/" subfolder (0700: it holds the keys); 0.
int createCertFolder(const Json::Value& entry, std::string& path);
/// Checks the entry's certificate and key (both normalise, the certificate parses, the key
/// belongs to it) and only then replaces the certificate file and the key file (mode 0600),
/// each atomically, both or neither: when the key cannot be written the previous
/// certificate file is put back. 0 done; 1 refused, with every file left as it was.
int writeToFile(Json::Value& entry);
