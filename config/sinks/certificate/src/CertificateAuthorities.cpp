#include "CertificateAuthorities.h"

#include <cstdio>
#include <string>

#include "AtomicFileWriter.h"
#include "CertificateEntry.h"
#include "CertificatePaths.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "X509Certificate.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

const char* const kRehashProgram = "/usr/bin/c_rehash";

// What the handler builds: the authorities kept, in order, and the bundle text.
struct Installed {
    Json::Value entries{Json::arrayValue};
    std::string bundle;

    void add(const Json::Value& entry, const std::string& text) {
        entries.append(entry);
        bundle += text + NEWLINE;
    }
};

// Normalises `entry` into a copy and checks that it holds a certificate: true with the
// copy in `checked` and the text for the bundle in `text`.
bool prepare(const Json::Value& entry, Json::Value& checked, std::string& text) {
    checked = entry;
    if (fixCert(checked, text, false) != 0) return false;
    if (!X509Certificate(text).valid()) {
        logger.zqError("Certificate does not parse: %s", SinkValue::text(entry, "id").c_str());
        return false;
    }
    return true;
}

// Puts an installed authority back into the bundle: true when its stored text still reads.
bool keep(const Json::Value& old, Installed& installed) {
    Json::Value checked;
    std::string text;
    if (!prepare(old, checked, text)) return false;
    installed.add(checked, text);
    return true;
}

// Installs `entry`: true when its file was written and it joined the bundle.
bool install(const Json::Value& entry, Installed& installed, const char* refusal) {
    Json::Value checked;
    std::string text;
    if (!prepare(entry, checked, text)) {
        logger.zqDebug("%s", refusal);
        return false;
    }
    if (hashCertificate(checked) != 0) {
        logger.zqError(
            "Certificate file was not hashed/created. Neither was it appended to "
            "monolithic file");
        return false;
    }
    installed.add(checked, text);
    return true;
}

void removeAuthority(const std::string& id) {
    const bool removed =
        validCertificateId(id) && std::remove((CERTS_PATH + id + ".pem").c_str()) == 0;
    if (removed)
        logger.zqInfo("Delete ca-certificate %s successful", id.c_str());
    else
        logger.zqInfo("Delete ca-certificate %s error!", id.c_str());
}

}  // namespace

int hashCertificate(const Json::Value& entry) {
    const std::string id = SinkValue::text(entry, "id");
    if (!validCertificateId(id) ||
        !AtomicFileWriter::write(CERTS_PATH + id + ".pem",
                                 SinkValue::text(entry, "certificateValue") + NEWLINE)) {
        logger.zqError("Could not create/update hash-to-be ca certificate file");
        return -1;
    }
    return 0;
}

int authorities(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    if (!value.isArray() || value.empty()) {
        logger.zqDebug("Authorities must be an array of at least 1 CA. Nothing to do.");
        return 0;
    }
    const Json::Value& view = stored;  // reading adds no member
    const Json::Value& list =
        view.isObject() ? view[KEY_AUTHORITIES] : Json::Value::nullSingleton();
    const Json::Value before = list.isArray() ? list : Json::Value(Json::arrayValue);
    Installed installed;
    bool refused = false;

    for (const Json::Value& old : before) {
        const Json::Value* change = findById(value, old);
        const std::string id = SinkValue::text(old, "id");
        if (!change) {
            logger.zqInfo("Writing existing authorities back to ca-certificates file: %s",
                          id.c_str());
            if (!keep(old, installed))
                logger.zqInfo("Did not write pre-existing authority to file or json.");
        } else if (!SinkValue::text(*change, "certificateValue").empty()) {
            logger.zqInfo("Updating ca-certificates file: %s", id.c_str());
            if (install(*change, installed, "Did not write authority to file or json.")) {
                logger.zqInfo("Certificate Authority has been updated: %s", id.c_str());
            } else {
                keep(old, installed);  // its file is as it was, so it stays trusted
                refused = true;
            }
        } else {
            removeAuthority(id);
        }
    }

    for (const Json::Value& entry : value) {
        if (findById(before, entry)) continue;
        const std::string id = SinkValue::text(entry, "id");
        logger.zqInfo("Trying to add ca-certificate file: %s", id.c_str());
        if (install(entry, installed, "Did not write new authority to file or json."))
            logger.zqInfo("Certificate Authority has been added: %s", id.c_str());
        else
            refused = true;
    }

    if (installed.entries.empty()) {
        logger.zqWarn("No certificate authorities to install. Deleting ca-certificates file.");
        std::remove(CA_BUNDLE_PATH.c_str());
    } else if (!AtomicFileWriter::write(CA_BUNDLE_PATH, installed.bundle)) {
        logger.zqError("Unable to open CA_CERTS_FILE");
        return -1;
    }
    stored[KEY_AUTHORITIES] = installed.entries;

    CommandRunner::run({kRehashProgram, CERTS_PATH});
    logger.zqInfo("Authorities done.");
    // What was installed is stored; a refused authority still fails the change.
    return refused ? -1 : 0;
}
