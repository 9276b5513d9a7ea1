/*
 * Matches configuration entries by id and normalises the PEM text they carry. fixCert writes the
 * normalised text back into the entry and hands the caller a second form for files; for a
 * certificate it then has extractFields fill in the descriptive fields from the text just stored.
 * The lookups compare ids only, so a change and a stored entry pair up whatever else differs.
 */
#include "CertificateEntry.h"

#include <set>

#include "ConfigConstants.h"
#include "PemText.h"
#include "SinkValue.h"
#include "X509Certificate.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

const std::string kCertificateValue = "certificateValue";
const std::string kKeyValue = "keyValue";

}  // namespace

bool sameId(const Json::Value& left, const Json::Value& right) {
    return left.isObject() && right.isObject() &&
           SinkValue::text(left, "id") == SinkValue::text(right, "id");
}

// The first id met a second time, in list order: for a, b, a the third insert fails and "a" is
// returned.
std::string repeatedId(const Json::Value& list) {
    if (!list.isArray()) return "";
    std::set<std::string> seen;
    for (const Json::Value& entry : list)
        if (entry.isObject() && !seen.insert(SinkValue::text(entry, "id")).second)
            return SinkValue::text(entry, "id");
    return "";
}

const Json::Value* findById(const Json::Value& list, const Json::Value& entry) {
    if (!list.isArray()) return nullptr;
    for (const Json::Value& candidate : list)
        if (sameId(candidate, entry)) return &candidate;
    return nullptr;
}

Json::Value* findById(Json::Value& list, const Json::Value& entry) {
    // The cast to const selects the other overload; without it this function would call itself
    // endlessly.
    return const_cast<Json::Value*>(findById(static_cast<const Json::Value&>(list), entry));
}

// On failure `entry` and `out` stay unchanged. Success does not prove that a certificate parses,
// since the result of extractFields is ignored; prepare() checks that separately.
int fixCert(Json::Value& entry, std::string& out, bool isKey) {
    const std::string& member = isKey ? kKeyValue : kCertificateValue;
    PemText pem;
    switch (
        pem.normalise(SinkValue::text(entry, member),
                      isKey ? PEM_LABEL_KEY : PEM_LABEL_CERTIFICATE)) {
    case PemText::Result::Malformed:
        logger.zqError("Incorrect syntax for this type of certificate");
        return 1;
    case PemText::Result::EmptyBody:
        logger.zqError("Cert is Empty");
        logger.zqError("Unable to extract certificate");
        return 1;
    case PemText::Result::Normalised:
        break;
    }
    logger.zqDebug("Header is %s", pem.header().c_str());
    logger.zqDebug("Footer is %s", pem.footer().c_str());
    entry[member] = pem.storedText();
    out = pem.fileText();
    if (!isKey) extractFields(entry);
    return 0;
}

int extractFields(Json::Value& entry) {
    logger.zqInfo("Extracting certificate information... ");
    const X509Certificate certificate(SinkValue::text(entry, kCertificateValue));
    if (!certificate.valid()) {
        // Blanked so that no details of an earlier certificate stay beside the new text.
        for (const char* key : {"subject", "issuer", "beforeDate", "afterDate"}) entry[key] = "";
        logger.zqDebug("Unable to parse certificate");
        return -1;
    }
    std::string before;
    std::string after;
    certificate.notBefore(before);
    certificate.notAfter(after);
    entry["subject"] = certificate.subject();
    entry["issuer"] = certificate.issuer();
    entry["beforeDate"] = before;
    entry["afterDate"] = after;
    return 0;
}
