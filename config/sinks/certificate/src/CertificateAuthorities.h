#pragma once

// The "authorities" property of the certificate domain: trusted certificate authorities,
// kept as one file each (with OpenSSL hash links) and as one CA bundle.

#include <json/value.h>

class IConfigSink;

/// Property handler of "authorities": applies the list `value` (an entry with an empty
/// certificate value deletes that authority; stored authorities it does not name stay),
/// rewrites the CA bundle, replaces `stored`["authorities"] and rebuilds the hash links.
/// 0; -1 when the bundle cannot be written, `stored` and the per-authority files then as
/// they were; -1 with nothing done when the store would hold more than 64 authorities.
int authorities(Json::Value& stored, Json::Value& value, IConfigSink* sink, ...);

/// Writes the per-authority file of `entry` (its stored "certificateValue" and a line
/// feed) atomically: 0 done, -1 when it cannot be written or the id may not name a file.
int hashCertificate(const Json::Value& entry);
