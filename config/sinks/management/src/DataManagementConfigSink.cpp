#include "DataManagementConfigSink.h"

#include <string>

#include "ConfigConstants.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("DataManagementConfigSink");

/// The folder of SSH_AUTHORIZED_KEY_PATH.
const std::string kSshKeyFolder = "/var/run/dropbear/.ssh/";

}  // namespace

DataManagementConfigSink::DataManagementConfigSink(const char* name, const char* version)
    : BaseConfigSink(name, version) {
    m_folders = {kSshKeyFolder};
    logger.zqInfo(" *** DataManagementConfigSink::DataManagementConfigSink ***");
    m_schemaPath = DATAMGMT_SCHEMA_PATH.c_str();
}

int DataManagementConfigSink::validateConfig(const char*) {
    return SinkStatus::Success;
}

int DataManagementConfigSink::processConfig(Json::Value&, Json::Value&) {
    return SinkStatus::Success;
}

int DataManagementConfigSink::vGet(Json::Value&, const char*, Json::Value&) {
    return SinkStatus::Omitted;
}

int DataManagementConfigSink::get(Json::Value&, const char*, Json::Value&) {
    return SinkStatus::Omitted;
}

void DataManagementConfigSink::mapPropsAndFuncs() {}

CONFIG_SINK_EXPORT IConfigSink* create() {
    return new DataManagementConfigSink("DataManagementConfigSink", "1");
}
