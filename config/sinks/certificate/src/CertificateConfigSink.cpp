#include "CertificateConfigSink.h"

#include "AuthorityRecord.h"
#include "CertificateAuthorities.h"
#include "CertificatePaths.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "IdentityCertificates.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

// The store's contents; the folder itself stays.
const std::string kRemoveStoreCommand = RM_RF_CMD + CERTS_DIR + "*";

}  // namespace

CertificateConfigSink::CertificateConfigSink(const char* name, const char* version)
    : BaseConfigSink(name, version) {
    m_folders = {DATA_DIR + CERTS_DIR};
    logger.zqInfo(" *** CertificateConfigSink::CertificateConfigSink ***");
    m_schemaPath = CERT_SCHEMA_PATH.c_str();
}

int CertificateConfigSink::resetConfig() {
    logger.zqInfo("Removing /etc/ssl/certs files");
    CommandRunner::runFixed(kRemoveStoreCommand);
    AuthorityRecord(INSTALLED_AUTHORITIES_PATH, CERTS_PATH).forget();
    return SinkStatus::Success;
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
