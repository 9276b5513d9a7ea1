/*
 * Applies a client's list of certificate and key pairs to the files of their domains and rebuilds
 * the stored list from the outcome. A first pass walks the stored entries and updates or deletes
 * those that the client's list names by id; a second walks the client's list and adds the entries
 * that no stored one covers. Both passes install through writeToFile, which checks a copy of the
 * entry before it changes a file and hands the normalised copy back only on success.
 */
#include "IdentityCertificates.h"

#include <cstdio>

#include "AtomicFileWriter.h"
#include "CertificateDomain.h"
#include "CertificateEntry.h"
#include "CertificatePaths.h"
#include "ConfigConstants.h"
#include "FileReader.h"
#include "FolderCreator.h"
#include "X509Certificate.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

const char* const kPrivateFolder = "private/";

std::string certificateFile(const std::string& folder, const Json::Value& entry) {
    // For the id "web" this gives "web_c.pem" in the folder. In a domain with a fixed file the
    // next call replaces the whole path, and the id no longer shows in it.
    std::string path = folder + SinkValue::text(entry, "id") + "_c.pem";
    domainToFixedFile(SinkValue::text(entry, "domain"), path);
    return path;
}

std::string keyFile(const std::string& folder, const Json::Value& entry) {
    std::string path = folder + kPrivateFolder + SinkValue::text(entry, "id") + "_k.pem";
    domainToFixedFilePrivate(SinkValue::text(entry, "domain"), path);
    return path;
}

bool isPem(const Json::Value& entry) {
    return stringToCertificateFormat(SinkValue::text(entry, "format").c_str()) == CERT_FORMAT_PEM;
}

bool hasBothValues(const Json::Value& entry) {
    return !SinkValue::text(entry, "certificateValue").empty() &&
           !SinkValue::text(entry, "keyValue").empty();
}

// Removes the files whose value the entry blanks: the certificate file for an empty
// "certificateValue", the key file for an empty "keyValue".
void deleteFiles(const Json::Value& entry) {
    const std::string id = SinkValue::text(entry, "id");
    logger.zqWarn("Deleting certificate/key: %s", id.c_str());
    // The id goes into the paths given to std::remove below, so it has to pass before a path is
    // built from it.
    if (!validCertificateId(id)) {
        logger.zqError("Certificate id not allowed; no file removed");
        return;
    }
    std::string folder;
    domainToPath(SinkValue::text(entry, "domain"), folder);
    if (SinkValue::text(entry, "certificateValue").empty()) {
        if (std::remove(certificateFile(folder, entry).c_str()) == 0)
            logger.zqInfo("Delete cert/key file successful: %s", id.c_str());
        else
            logger.zqInfo("Delete cert/key file error! %s", id.c_str());
    }
    // Tested apart from the certificate: an entry that blanks both values loses both files, and a
    // failed removal above does not stop this one.
    if (SinkValue::text(entry, "keyValue").empty()) {
        if (std::remove(keyFile(folder, entry).c_str()) == 0)
            logger.zqInfo("Delete cert/key file successful: %s", id.c_str());
        else
            logger.zqError("Delete cert/key file error! %s", id.c_str());
    }
}

// Whether the new entry `entry` is taken for an existing one: handled as an update (same
// id) or refused because its domain already holds a certificate.
bool coveredByStored(const Json::Value& before, const Json::Value& entry) {
    for (const Json::Value& stored : before) {
        // The update pass has already dealt with an entry of the same id, so it must not be
        // installed a second time as new.
        if (sameId(stored, entry)) return true;
        // The domain texts are compared, not the folders they lead to, so two domains that share a
        // folder do not block each other.
        if (SinkValue::text(stored, "domain") == SinkValue::text(entry, "domain")) {
            logger.zqInfo("A certificate of this domain already exists. Did you mean update?");
            return true;
        }
    }
    return false;
}

// Installs a new entry; false when its certificate or key was refused or not written.
bool addNew(Json::Value& entry, Json::Value& installed) {
    const std::string id = SinkValue::text(entry, "id");
    // An unsupported format or a missing value skips the entry but returns true: only a failed
    // writeToFile makes the whole change fail.
    if (!isPem(entry)) {
        logger.zqInfo("Adding new cert/key, unsupported format %s", id.c_str());
        return true;
    }
    if (!hasBothValues(entry)) {
        logger.zqInfo("Adding new cert/key, with empty actual values: %s", id.c_str());
        return true;
    }
    logger.zqInfo("Adding new certificate/key: %s", id.c_str());
    if (writeToFile(entry) != 0) {
        logger.zqInfo("Adding new cert/key file error! %s", id.c_str());
        return false;
    }
    logger.zqInfo("Adding new cert/key file successful: %s", id.c_str());
    // Appended after writeToFile, which has by now replaced the entry's values by their stored
    // form, so the list gets the normalised texts.
    installed.append(entry);
    return true;
}

}  // namespace

int createFolder(const std::string& path) {
    FolderCreator::create(path);
    return 0;
}

int createCertFolder(const Json::Value& entry, std::string& path) {
    domainToPath(SinkValue::text(entry, "domain"), path);
    createFolder(path);
    FolderCreator::create(path + kPrivateFolder, FolderCreator::PRIVATE_FOLDER_MODE);
    return 0;
}

int writeToFile(Json::Value& entry) {
    const std::string id = SinkValue::text(entry, "id");
    if (!validCertificateId(id)) {
        logger.zqError("Certificate id not allowed; nothing written");
        return 1;
    }
    // Everything is checked before the first file is touched.
    Json::Value checked = entry;
    // Both calls of fixCert work on the same copy, which ends up with both values normalised,
    // while these two texts receive what goes into the files. A refusal of either leaves the
    // caller's entry untouched.
    std::string certificateText;
    std::string keyText;
    if (fixCert(checked, certificateText, false) != 0 || fixCert(checked, keyText, true) != 0)
        return 1;
    // Parsed from the normalised text, not from the client's, so the check covers the text that
    // will be written.
    const X509Certificate certificate(certificateText);
    if (!certificate.valid()) {
        logger.zqError("Certificate does not parse: %s", id.c_str());
        return 1;
    }
    // A certificate and a key can each be well formed and still not belong together, which would
    // leave the domain with an unusable pair.
    if (!certificate.matchesKey(keyText)) {
        logger.zqError("Key is not the private key of the certificate: %s", id.c_str());
        return 1;
    }

    std::string folder;
    createCertFolder(checked, folder);
    const std::string certificatePath = certificateFile(folder, checked);
    // The pair changes together: the old certificate is kept to be put back when the key
    // cannot be written, so a certificate never stands beside a key that is not its own.
    std::string previous;
    // Has to be read before the write below replaces the file. False stands for "nothing to put
    // back", and the rollback then removes the new file.
    const bool hadCertificate = FileReader::read(certificatePath, previous);
    // The certificate goes first; when this write fails the key file has not been touched, so
    // there is nothing to undo.
    if (!AtomicFileWriter::write(certificatePath, certificateText + NEWLINE)) {
        logger.zqError("Could not open/create cert file: %s", id.c_str());
        return 1;
    }
    if (!AtomicFileWriter::write(keyFile(folder, checked), keyText + NEWLINE, FileAccess::Secret)) {
        logger.zqError("Could not open/create id-certs key file");
        // The earlier content goes back exactly as read, without the NEWLINE that is added to new
        // texts.
        const bool restored = hadCertificate ? AtomicFileWriter::write(certificatePath, previous)
                                             : std::remove(certificatePath.c_str()) == 0;
        if (!restored)
            logger.zqError("Could not put the previous cert file back: %s", id.c_str());
        return 1;
    }
    // Reached only with both files in place, so a caller that sees 0 can list the entry as
    // installed.
    entry = checked;
    return 0;
}

int certificates(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    logger.zqInfo("Certificate/Key Management");
    if (!value.isArray() || value.empty()) {
        logger.zqDebug(
            "Cerficates must be an array of at least 1 certificate/key pair. Nothing "
            "to do.");
        return 0;
    }
    const Json::Value& view = stored;  // reading adds no member
    const Json::Value& list =
        view.isObject() ? view[KEY_CERTIFICATES] : Json::Value::nullSingleton();
    // A copy that both passes compare with, an empty array when nothing usable is stored. `stored`
    // itself is replaced only after the passes are done.
    const Json::Value before = list.isArray() ? list : Json::Value(Json::arrayValue);
    Json::Value installed(Json::arrayValue);
    bool refused = false;

    // Going by the stored list keeps its order, and new entries follow at the end. With A and B
    // stored and C, B, A sent, all installed and C of a new domain, the result is A, B, C.
    for (const Json::Value& old : before) {
        // Points into the client's list, so a successful writeToFile normalises the entry there
        // too.
        Json::Value* found = findById(value, old);
        if (!found) continue;
        Json::Value& entry = *found;
        const std::string id = SinkValue::text(entry, "id");
        if (!isPem(entry)) {
            logger.zqDebug("Update cert/key, format not supported.");
        } else if (!hasBothValues(entry)) {
            // Nothing is appended in this branch: an entry with a blank value leaves the stored
            // list.
            deleteFiles(entry);
        } else {
            logger.zqInfo("Updating certificate/key: %s", id.c_str());
            if (writeToFile(entry) == 0) {
                logger.zqInfo("Update cert/key file successful: %s", id.c_str());
                installed.append(entry);
            } else {
                // Its files are as they were, so the installed entry stays listed.
                logger.zqError("Update cert/key file error! %s", id.c_str());
                installed.append(old);
                refused = true;
            }
        }
    }

    // One refused entry does not end the loop; those after it are still installed, and the refusal
    // is only remembered for the return value.
    for (Json::Value& entry : value)
        if (!coveredByStored(before, entry) && !addNew(entry, installed)) refused = true;

    stored[KEY_CERTIFICATES] = installed;
    logger.zqInfo("Certificate/Key Management complete.");
    // What was installed is stored; a refused entry still fails the change.
    return refused ? -1 : 0;
}
