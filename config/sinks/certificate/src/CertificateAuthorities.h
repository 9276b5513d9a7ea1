#pragma once

// The "authorities" property of the certificate domain: trusted certificate authorities,
// kept as one file each (with OpenSSL hash links) and as one CA bundle.

#include <json/value.h>

class IConfigSink;

/// Property handler of "authorities": applies the list `value` (an entry with an empty
/// certificate value deletes that authority; stored authorities it does not name stay),
/// rewrites the CA bundle, replaces `stored`["authorities"] and rebuilds the hash links.
/// Every pass leaves exactly the stored authorities among the files the sink installed (its
/// record, INSTALLED_AUTHORITIES_PATH, names them): an installed file that the list does not
/// keep is removed, also when `value` is empty or no list, which then changes nothing else.
/// A file in the store that the sink did not install (the system's own, a link, anything
/// the record does not name) is never written over, written through or removed: an
/// authority of its name is refused and left out of the list (-1).
/// 0 only when, after the pass, every certificate file of the store (the listed
/// authorities' included) is found through the hash links; otherwise -1, with the store's
/// rehash mark left for the next start to rehash it (what was installed is listed). -1
/// when the bundle cannot be written, `stored` and the per-authority files then as they
/// were; -1 with nothing done when `value` names an id more than once, when the store would
/// hold more than 64 authorities or the record cannot be read; an authority whose id
/// cannot be recorded first is not installed (-1).
int authorities(Json::Value& stored, Json::Value& value, IConfigSink* sink, ...);

/// Writes the per-authority file of `entry` (its stored "certificateValue" and a line
/// feed) atomically: 0 done, -1 when it cannot be written or the id may not name a file.
int hashCertificate(const Json::Value& entry);
