#include "CertificateConfigSink.h"

#include "CertificateAuthorities.h"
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
    return SinkStatus::Success;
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
