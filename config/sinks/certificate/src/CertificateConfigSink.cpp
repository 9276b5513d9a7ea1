#include "CertificateConfigSink.h"

#include <memory>
#include <set>
#include <string>

#include <json/reader.h>

#include "AtomicFileWriter.h"
#include "AuthorityRecord.h"
#include "CertificateAuthorities.h"
#include "CertificateEntry.h"
#include "CertificatePaths.h"
#include "ConfigConstants.h"
#include "IdentityCertificates.h"
#include "PathRemover.h"
#include "StoreRehash.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

// The folders of the identity domains: the sink's alone, unlike the store folder.
const std::string kIdentityFolders[] = {VESK_CERTS_DIR, OTHER_CERTS_DIR, DOT1X_CERTS_DIR,
                                        SYSLOG_CERTS_DIR};
const char* const kPrivateFolder = "private";

std::string bundleName() {
    return CA_BUNDLE_PATH.substr(CA_BUNDLE_PATH.rfind('/') + 1);
}

}  // namespace

CertificateConfigSink::CertificateConfigSink(const char* name, const char* version)
    : BaseConfigSink(name, version) {
    m_folders = {DATA_DIR + CERTS_DIR};
    logger.zqInfo(" *** CertificateConfigSink::CertificateConfigSink ***");
    m_schemaPath = CERT_SCHEMA_PATH.c_str();
}

int CertificateConfigSink::preInitialize() {
    const int status = BaseConfigSink::preInitialize();
    // A rehash cut short left the store trusting next to nothing: first of all, it is made
    // whole again.
    StoreRehash::completeLeftOver();
    std::set<std::string> ids;
    std::set<std::string> names = {bundleName()};
    if (AuthorityRecord(INSTALLED_AUTHORITIES_PATH, CERTS_PATH).read(ids))
        for (const std::string& id : ids) names.insert(id + ".pem");
    AtomicFileWriter::removeStaleTemps(CERTS_PATH, names, TempOwners::Any);
    for (const std::string& folder : kIdentityFolders) {
        const std::string named = folder.substr(0, folder.size() - 1);  // without its "/"
        AtomicFileWriter::removeStaleTemps(named, TempOwners::Any);
        AtomicFileWriter::removeStaleTemps(named + "/" + kPrivateFolder, TempOwners::Any);
    }
    return status;
}

int CertificateConfigSink::resetConfig() {
    logger.zqInfo("Removing /etc/ssl/certs files");
    const AuthorityRecord record(INSTALLED_AUTHORITIES_PATH, CERTS_PATH);
    // The reset is the user's way back, whatever the record holds: one that cannot be read
    // gives way to a record of the files the sink can still prove its own, which the pass
    // below removes as recorded ones.
    std::set<std::string> recorded;
    if (!record.read(recorded)) {
        logger.zqWarn("Replacing the record of installed authorities, which cannot be read");
        record.replace(record.provenInstalled());
    }
    Json::Value stored(Json::objectValue);
    stored[KEY_AUTHORITIES] = Json::Value(Json::arrayValue);
    Json::Value none(Json::arrayValue);
    bool done = authorities(stored, none, this) == 0;
    std::set<std::string> left;
    if (done && record.read(left) && left.empty())
        record.forget();
    else
        done = false;
    // A link in place of a folder goes; the folder it names is not the sink's to empty.
    for (const std::string& folder : kIdentityFolders) {
        if (!PathRemover::remove(folder)) {
            logger.zqError("Could not remove %s", folder.c_str());
            done = false;
        }
    }
    return done ? SinkStatus::Success : SinkStatus::Failed;
}

int CertificateConfigSink::validateConfig(const char* text) {
    if (BaseConfigSink::validateConfig(text) != 0) return -1;
    // The schema passed: the text is one JSON value.
    Json::Value data;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    const std::string whole = text ? text : "";
    if (!reader->parse(whole.data(), whole.data() + whole.size(), &data, &errors)) return -1;
    const Json::Value& view = data;
    const std::string twice =
        repeatedId(view.isObject() ? view[KEY_AUTHORITIES] : Json::Value::nullSingleton());
    if (!twice.empty()) {
        logger.zqError("Refusing the certificate data: the authority id %s is named more than "
                       "once",
                       twice.c_str());
        return -1;
    }
    return 0;
}

int CertificateConfigSink::processConfig(Json::Value& change, Json::Value& stored) {
    const int result = BaseConfigSink::processConfig(change, stored);
    // The daemon's start-up pass over a stored document without the list is such a change:
    // an add cut short before the document was stored is undone there too.
    if (change.isObject() && !change.isMember(KEY_AUTHORITIES)) {
        Json::Value none(Json::arrayValue);
        if (authorities(stored, none, this) != 0)
            logger.zqError("Could not remove the authorities the stored list does not hold");
    }
    return result;
}

void CertificateConfigSink::mapPropsAndFuncs() {
    m_properties[KEY_CERTIFICATES] = certificates;
    m_properties[KEY_AUTHORITIES] = authorities;
    m_virtualProperties[KEY_PATH] = vPath;
}

int vPath(Json::Value&, Json::Value& out, IConfigSink*, ...) {
    out = CERTS_PATH;
    return 0;
}

CONFIG_SINK_EXPORT IConfigSink* create() {
    return new CertificateConfigSink("CertificateConfigSink", "2");
}
