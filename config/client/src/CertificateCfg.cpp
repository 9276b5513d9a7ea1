/*
 * Manages the device's certificates as two JSON lists, one for authorities and one for identity
 * certificates, held as properties of the base class. Look-ups read the lists as they stand in
 * memory. Changes edit a list in place and call sendSet, which sends the lists that differ from
 * the last refresh and restores them when the daemon refuses. Deleting does not remove an entry:
 * its PEM texts are emptied and the entry is sent with its id still in it.
 */
#include "CertificateCfg.h"

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "JsonText.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateCfg");

const char* const kSink = "certificate";
const char* const kId = "id";
const char* const kDomain = "domain";
const char* const kCertificateValue = "certificateValue";
const char* const kKeyValue = "keyValue";

const char* const kIdExists =
    "CertificateCfg::addCertificate This id already exists. Did you mean updateCertificate?";

std::string idOf(const Json::Value& entry) {
    return jsonText(jsonMember(entry, kId));
}

// Number of entries of a list property (0 when it is no list).
Json::ArrayIndex entriesOf(const Json::Value& list) {
    // A JSON object has a size too but cannot be indexed by position, so anything other than a
    // list counts as empty and the loops skip it.
    return list.isArray() ? list.size() : 0;
}

// The list property `key`, made a list when it is none.
Json::Value& listOf(std::map<std::string, Json::Value>& properties, const std::string& key) {
    Json::Value& list = properties[key];
    // A null value would become a list on the first append, but another type would throw there;
    // its content is discarded instead.
    if (!list.isArray()) list = Json::Value(Json::arrayValue);
    return list;
}

// An entry that is no object is skipped, since writing a named member to it would throw. `withKey`
// is false for authorities, whose entries toJSON writes without a key value; setting it would add
// that member.
void emptyPemTexts(Json::Value& entry, bool withKey) {
    if (!entry.isObject()) return;
    entry[kCertificateValue] = "";
    if (withKey) entry[kKeyValue] = "";
}

}  // namespace

CertificateCfg::CertificateCfg(cmAPI* api) : BaseCfgAPI(api, kSink) {
    logger.zqInfo("***CertificateCfg::CertificateCfg***");
    // The keys must exist before refresh, which asks only for registered ones. The path is a
    // virtual property: it is read from the daemon, but sendSet does not compare it.
    _properties[KEY_AUTHORITIES] = Json::Value();
    _properties[KEY_CERTIFICATES] = Json::Value();
    _virtualProperties[KEY_PATH] = Json::Value();
    // A failed refresh is only logged. The object stays usable, and its lists count as empty until
    // a later refresh succeeds.
    if (refresh() != CfgStatus::REFRESHED) {
        logger.zqError("CertificateCfg::CertificateCfg Error during initialization");
    }
}

CertificateCfg::CertificateCfg() : BaseCfgAPI(kSink) {}

CertificateCfg::~CertificateCfg() = default;

int CertificateCfg::buildCommand(std::string& out) {
    return buildSetFromProps(out);
}

// Stores the reply's values without taking a snapshot; that happens only in refresh.
int CertificateCfg::parseCommand(std::string reply) {
    return parse(reply) == CfgStatus::OK ? CfgStatus::OK : PARSE_FAILED;
}

int CertificateCfg::refresh() {
    return BaseCfgAPI::refresh();
}

std::string CertificateCfg::getCertificatePath() {
    return virtualPropertyText(KEY_PATH);
}

// Returns a new array that the caller releases with delete[], or null with `count` 0 when both
// lists are empty. Identity certificates come first: with two of them and three authorities
// `count` is 5, the identities are at 0 and 1 and the authorities at 2 to 4.
Certificate* CertificateCfg::getListOfCertificates(int& count) {
    const Json::Value& identities = _properties[KEY_CERTIFICATES];
    const Json::Value& authorities = _properties[KEY_AUTHORITIES];
    count = static_cast<int>(entriesOf(identities) + entriesOf(authorities));
    if (count == 0) {
        logger.zqWarn(
            "CertificateCfg::getListOfCertificates There are no certificates installed on this "
            "system.");
        return nullptr;
    }
    Certificate* list = new Certificate[count];
    int next = 0;
    for (Json::ArrayIndex i = 0; i < entriesOf(identities); ++i) list[next++] = identities[i];
    for (Json::ArrayIndex i = 0; i < entriesOf(authorities); ++i) list[next++] = authorities[i];
    return list;
}

// Authorities are searched first, so an authority wins when both lists hold the id. `out` is left
// unchanged when nothing matches.
int CertificateCfg::getCertificateById(std::string id, Certificate& out) {
    for (const std::string& key : {KEY_AUTHORITIES, KEY_CERTIFICATES}) {
        const Json::Value& list = _properties[key];
        for (Json::ArrayIndex i = 0; i < entriesOf(list); ++i) {
            if (idOf(list[i]) == id) {
                out = list[i];
                return CfgStatus::OK;
            }
        }
    }
    logger.zqError("CertificateCfg::getCertificateById Failed to get certificate. Id: %s not found.",
                   id.c_str());
    return NOT_FOUND;
}

int CertificateCfg::addCertificate(const Certificate& certificate) {
    if (certificate.validate() != 0) {
        logger.zqError("CertificateCfg::addCertificate Failed to add certificate.");
        return ADD_INVALID;
    }
    Json::Value entry;
    certificate.toJSON(entry);
    // Every domain other than authority belongs to the identity list.
    const bool identity = certificate.getDomain() != CERT_DOMAIN_AUTHORITY;
    const std::string domain = CertificateDomainToString(certificate.getDomain());
    const Json::Value& list = _properties[identity ? KEY_CERTIFICATES : KEY_AUTHORITIES];
    for (Json::ArrayIndex i = 0; i < entriesOf(list); ++i) {
        // The id is compared only within the list the certificate would join. For each entry this
        // test precedes the domain test: if entry "a" is the only one and holds the domain, a new
        // certificate "a" gives ADD_DUPLICATE_ID and a new "b" gives ADD_DOMAIN_TAKEN.
        if (idOf(list[i]) == certificate.getId()) {
            logger.zqError("%s", kIdExists);
            return ADD_DUPLICATE_ID;
        }
        // Each identity domain takes one certificate. Authorities are exempt, since they all share
        // a single domain.
        if (identity && jsonText(jsonMember(list[i], kDomain)) == domain) {
            logger.zqError(
                "CertificateCfg::addCertificate A certificate of this domain already exists. Did "
                "you mean updateCertificate?");
            return ADD_DOMAIN_TAKEN;
        }
    }
    // The property is turned into a list only here, after the checks, so a rejected certificate
    // leaves it as it was.
    listOf(_properties, identity ? KEY_CERTIFICATES : KEY_AUTHORITIES).append(entry);
    return sendSet();
}

int CertificateCfg::updateCertificate(const Certificate& certificate) {
    if (certificate.validate() != 0) {
        logger.zqError("CertificateCfg::updateCertificate Failed to update certificate.");
        return UPDATE_INVALID;
    }
    Json::Value entry;
    certificate.toJSON(entry);
    const bool identity = certificate.getDomain() != CERT_DOMAIN_AUTHORITY;
    // The certificate's own domain selects the list, so an id stored only in the other list ends
    // in UPDATE_NOT_FOUND.
    Json::Value& list = _properties[identity ? KEY_CERTIFICATES : KEY_AUTHORITIES];
    for (Json::ArrayIndex i = 0; i < entriesOf(list); ++i) {
        if (idOf(list[i]) == certificate.getId()) {
            // The whole entry is replaced, so stored members that toJSON does not write are lost.
            list[i] = entry;
            return sendSet();
        }
    }
    logger.zqError(
        "CertificateCfg::updateCertificate Failed to update certificate. Id: %s not found.",
        certificate.getId().c_str());
    return UPDATE_NOT_FOUND;
}

// Searches both lists and empties the first match in each, so an id present in both is deleted
// from both with one request.
int CertificateCfg::deleteCertificateById(std::string id) {
    bool found = false;
    Json::Value& identities = _properties[KEY_CERTIFICATES];
    for (Json::ArrayIndex i = 0; i < entriesOf(identities); ++i) {
        if (idOf(identities[i]) == id) {
            emptyPemTexts(identities[i], true);
            found = true;
            break;
        }
    }
    Json::Value& authorities = _properties[KEY_AUTHORITIES];
    for (Json::ArrayIndex i = 0; i < entriesOf(authorities); ++i) {
        if (idOf(authorities[i]) == id) {
            emptyPemTexts(authorities[i], false);
            found = true;
            break;
        }
    }
    if (!found) {
        logger.zqError(
            "CertificateCfg::deleteCertificateById Failed to delete certificate. Id: %s not "
            "found.",
            id.c_str());
        return DELETE_NOT_FOUND;
    }
    return sendSet();
}

int CertificateCfg::deleteAllCertificates() {
    Json::Value& identities = _properties[KEY_CERTIFICATES];
    Json::Value& authorities = _properties[KEY_AUTHORITIES];
    // With nothing installed no request is sent, and the caller gets a code of its own instead of
    // a sendSet result.
    if (entriesOf(identities) + entriesOf(authorities) == 0) {
        logger.zqWarn(
            "CertificateCfg::deleteAllCertificates There are no certificates installed in this "
            "system.");
        return NO_CERTIFICATES;
    }
    // Both lists are emptied before the single sendSet, so they travel in one request and are
    // restored together if it is refused.
    for (Json::ArrayIndex i = 0; i < entriesOf(identities); ++i) emptyPemTexts(identities[i], true);
    for (Json::ArrayIndex i = 0; i < entriesOf(authorities); ++i) {
        emptyPemTexts(authorities[i], false);
    }
    return sendSet();
}

// Leaves the identity list alone; as it still equals the snapshot, sendSet does not flag it for
// sending.
int CertificateCfg::deleteAllCertificateAuthorities() {
    Json::Value& authorities = _properties[KEY_AUTHORITIES];
    if (entriesOf(authorities) == 0) {
        logger.zqWarn(
            "CertificateCfg::deleteAllCertificateAuthorities There are no certificate authorities "
            "installed in this system.");
        return NO_AUTHORITIES;
    }
    for (Json::ArrayIndex i = 0; i < entriesOf(authorities); ++i) {
        emptyPemTexts(authorities[i], false);
    }
    return sendSet();
}

int CertificateCfg::deleteAllIdentityCertificates() {
    Json::Value& identities = _properties[KEY_CERTIFICATES];
    if (entriesOf(identities) == 0) {
        logger.zqWarn(
            "CertificateCfg::deleteAllIdentityCertificates There are no identity certificates "
            "installed in this system.");
        return NO_IDENTITIES;
    }
    // The private keys are emptied together with the certificates, unlike for authorities, whose
    // entries carry none.
    for (Json::ArrayIndex i = 0; i < entriesOf(identities); ++i) emptyPemTexts(identities[i], true);
    return sendSet();
}
