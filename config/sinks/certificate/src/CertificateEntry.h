#pragma once

// Work on one entry of the "certificates" or "authorities" list of the certificate domain
// (its texts are read with SinkValue::text): normalising its PEM values and filling in what
// the store reads out of the certificate.

#include <string>

#include <json/value.h>

#include "SinkValue.h"

/// Whether both entries are objects with equal "id" texts.
bool sameId(const Json::Value& left, const Json::Value& right);

/// The first id that two entries of the array `list` share (sameId); the empty text when
/// no two do, or `list` is no array.
std::string repeatedId(const Json::Value& list);

/// The first entry of the array `list` that has the id of `entry` (sameId), or null.
const Json::Value* findById(const Json::Value& list, const Json::Value& entry);
Json::Value* findById(Json::Value& list, const Json::Value& entry);

/// Checks and normalises the entry's "keyValue" (isKey) or "certificateValue": the member
/// is replaced by its stored form and `out` receives the text to write to a file. A
/// certificate also gets its fields (extractFields). 0 done, 1 refused with the reason
/// logged; a refused entry is left as it was.
int fixCert(Json::Value& entry, std::string& out, bool isKey);

/// Sets "subject", "issuer", "beforeDate" and "afterDate" from the entry's
/// "certificateValue": 0 done; -1 when it holds no certificate, the four then empty.
int extractFields(Json::Value& entry);
