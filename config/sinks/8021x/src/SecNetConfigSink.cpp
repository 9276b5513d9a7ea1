#include "SecNetConfigSink.h"

#include <string>

#include "AtomicFileWriter.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "SecNetValidator.h"
#include "SinkValue.h"
#include "WpaSupplicantBlock.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("SecNetConfigSinkLogger");

using Method = WpaSupplicantBlock::Method;

// A method the handler writes, with its messages.
struct Writer {
    Method method;
    const char* storeFailure;    ///< the stored data cannot take the value
    const char* handlerFailure;  ///< the handler's own line when the writer failed
};

const Writer kDisabled{Method::Disabled, "Unable to write disabled DOT1X configuration file",
                       "SecNetConfigSink::network key_mgmt is 'NONE' but failed to write "
                       "wpa_supplicant"};

// The writer of an "eap" text, or null for a method that is not supported.
const Writer* writerOf(const std::string& eap) {
    static const Writer md5{Method::Md5, "Unable to assign the new MD5 configuration",
                            "SecNetConfigSink::network failed to configure MD5"};
    static const Writer tls{Method::Tls, "Unable to assign the new TLS configuration",
                            "SecNetConfigSink::network failed to configure TLS"};
    static const Writer ttls{Method::Ttls, "Unable to assign the new TTLS configuration",
                             "SecNetConfigSink::network failed to configure TTLS"};
    static const Writer peap{Method::Peap, "Unable to assign the new PEAP configuration",
                             "SecNetConfigSink::network failed to configure PEAP"};
    if (eap == EAP_MD5) return &md5;
    if (eap == EAP_TLS) return &tls;
    if (eap == EAP_TTLS) return &ttls;
    if (eap == EAP_PEAP) return &peap;
    return nullptr;
}

// Writes the block of `writer` and stores `value`: 0, or -1 with the file and the stored
// data as they were. The file holds credentials, so only its owner may read it.
int write(const Writer& writer, Json::Value& stored, const Json::Value& value) {
    const Json::Value& view = stored;  // reading adds no member
    if (!view.isObject() || !view[KEY_NETWORK].isObject()) {
        logger.zqError("%s", writer.storeFailure);
        return -1;
    }
    if (!AtomicFileWriter::write(WPA_SUPPLICANT_CONF_PATH,
                                 WpaSupplicantBlock::text(writer.method, value),
                                 FileAccess::Secret)) {
        logger.zqError("Unable to open %s", WPA_SUPPLICANT_CONF_PATH.c_str());
        return -1;
    }
    stored[KEY_NETWORK] = value;
    return 0;
}

// Writes the block of the value's method; -1 when the method is unknown or writing failed.
int configure(Json::Value& stored, const Json::Value& value) {
    const Writer* writer = writerOf(SinkValue::text(value, "eap"));
    if (!writer) {
        logger.zqError("This protocol is not supported or does not exist");
        return -1;
    }
    if (write(*writer, stored, value) != 0) {
        logger.zqError("%s", writer->handlerFailure);
        return -1;
    }
    return 0;
}

void finished() {
    logger.zqInfo("SecNetConfigSink::network finished writing configuration file");
}

}  // namespace

SecNetConfigSink::SecNetConfigSink(const char* name, const char* version)
    : BaseConfigSink(name, version) {
    m_files = {WPA_SUPPLICANT_CONF_PATH};
    logger.zqInfo(" *** SecNetConfigSink::SecNetConfigSink ***");
    m_schemaPath = SEC_SCHEMA_PATH.c_str();
}

void SecNetConfigSink::mapPropsAndFuncs() {
    m_properties[KEY_NETWORK] = network;
}

int network(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    logger.zqInfo("SecNetConfigSink::network writing configuration file");
    if (SinkValue::text(value, "key_mgmt") == KEY_MGMT_NONE) {
        if (write(kDisabled, stored, value) != 0) {
            logger.zqError("%s", kDisabled.handlerFailure);
            return -1;
        }
        finished();
        return 0;
    }
    const bool valid = SecNetValidator::validate(value) == 0;
    if (!valid) {
        logger.zqError("Unable to validate configuration to be written to %s",
                       WPA_SUPPLICANT_CONF_PATH.c_str());
    } else if (configure(stored, value) != 0) {
        return -1;
    }
    if (CommandRunner::runFixed(WPA_RESTART_CMD) == 0)
        logger.zqInfo("The 8021x service has been successfully started");
    finished();
    // A refused value was neither written nor stored: the change failed.
    return valid ? 0 : -1;
}

CONFIG_SINK_EXPORT IConfigSink* create() {
    return new SecNetConfigSink("SecNetConfigSink", "1");
}
