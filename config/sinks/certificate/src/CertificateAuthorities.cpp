#include "CertificateAuthorities.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AtomicFileWriter.h"
#include "AuthorityRecord.h"
#include "CertificateEntry.h"
#include "CertificatePaths.h"
#include "ConfigConstants.h"
#include "StoreRehash.h"
#include "X509Certificate.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

// The most authorities the store keeps, as the schema allows in one change: stored ones
// that a change leaves out stay, and what is stored must pass the schema again.
constexpr size_t kMaxAuthorities = 64;

// What the handler builds: the authorities kept, in order, and the bundle text; and what
// it changed in the store on the way, so that a bundle that cannot be written leaves the
// store as it was. The record of installed files is kept ahead of the files: an id is in
// it, synced, before its file is first written.
struct Installed {
    /// Starts from the ids the record names.
    explicit Installed(std::set<std::string> ids) : recorded(std::move(ids)) {}

    /// Whose the store's file of an id is.
    enum class Claim {
        Own,      ///< the sink's: recorded, and no other kind of file took its name
        Foreign,  ///< not the sink's: it never writes over or removes it
        Failed,   ///< free, but the record could not take the id
    };

    Json::Value entries{Json::arrayValue};
    std::string bundle;
    std::vector<std::string> added;     ///< ids whose file this change wrote anew
    std::vector<Json::Value> replaced;  ///< stored entries whose file this change rewrote
    std::vector<std::string> removed;   ///< ids whose file goes once the bundle is written
    const AuthorityRecord record{INSTALLED_AUTHORITIES_PATH, CERTS_PATH};
    std::set<std::string> recorded;     ///< ids the record holds

    void add(const Json::Value& entry, const std::string& text) {
        entries.append(entry);
        bundle += text + NEWLINE;
    }
    /// Whether the file of `id` is the sink's to write: a recorded one, or a free name,
    /// recorded first.
    Claim claim(const std::string& id) {
        if (foreign(id)) return Claim::Foreign;
        if (recorded.count(id)) return Claim::Own;
        std::set<std::string> next = recorded;
        next.insert(id);
        if (!record.write(next)) return Claim::Failed;
        recorded = std::move(next);
        return Claim::Own;
    }
    /// Whether the store holds a file under the name of `id` that the sink did not install.
    bool foreign(const std::string& id) const {
        const AuthorityRecord::Slot slot = record.slot(id);
        return slot == AuthorityRecord::Slot::Foreign ||
               (slot == AuthorityRecord::Slot::File && !recorded.count(id));
    }
};

void logForeign(const std::string& id) {
    logger.zqError("Refusing authority %s: the store holds a file of its name that this sink "
                   "did not install",
                   id.c_str());
}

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

// Puts a stored authority back into the bundle: true when its stored text still reads and
// no file of another owner took its name.
bool keep(const Json::Value& old, Installed& installed) {
    if (installed.foreign(SinkValue::text(old, "id"))) {
        logForeign(SinkValue::text(old, "id"));
        return false;
    }
    Json::Value checked;
    std::string text;
    if (!prepare(old, checked, text)) return false;
    installed.add(checked, text);
    return true;
}

enum class Outcome {
    Installed,  ///< its file was written and it joined the bundle
    Refused,    ///< nothing written: the text does not read, or the file could not be written
    Foreign,    ///< nothing written: a file the sink did not install has its name
};

Outcome install(const Json::Value& entry, Installed& installed, const char* refusal) {
    Json::Value checked;
    std::string text;
    if (!prepare(entry, checked, text)) {
        logger.zqDebug("%s", refusal);
        return Outcome::Refused;
    }
    const std::string id = SinkValue::text(checked, "id");
    // Checked before the record or any file is written: a file of another owner is never
    // written over, nor through a link. An id that may not name a file is refused by
    // hashCertificate.
    const Installed::Claim claim =
        validCertificateId(id) ? installed.claim(id) : Installed::Claim::Own;
    if (claim == Installed::Claim::Foreign) {
        logForeign(id);
        return Outcome::Foreign;
    }
    if (claim == Installed::Claim::Failed || hashCertificate(checked) != 0) {
        logger.zqError(
            "Certificate file was not hashed/created. Neither was it appended to "
            "monolithic file");
        return Outcome::Refused;
    }
    installed.add(checked, text);
    return Outcome::Installed;
}

// Whether the file of `id` is gone or no longer the sink's.
bool removeAuthority(const std::string& id, const Installed& installed) {
    const bool removed = installed.record.removeFiles({id}).empty();
    if (removed)
        logger.zqInfo("Delete ca-certificate %s successful", id.c_str());
    else
        logger.zqInfo("Delete ca-certificate %s error!", id.c_str());
    return removed;
}

// Removes the installed files of authorities the pass did not keep (an add that was cut
// short before the list was stored, or a stored one whose text no longer reads), then
// records what is left installed.
void removeUnlisted(Installed& installed) {
    std::set<std::string> left;
    for (const std::string& id : installed.removed)
        if (!removeAuthority(id, installed)) left.insert(id);
    std::set<std::string> unlisted = AuthorityRecord::unlisted(installed.recorded,
                                                               installed.entries);
    for (const std::string& id : installed.removed) unlisted.erase(id);
    left.merge(installed.record.removeFiles(unlisted));
    for (const Json::Value& entry : installed.entries)
        left.insert(SinkValue::text(entry, "id"));
    if (left != installed.recorded && installed.record.write(left))
        installed.recorded = std::move(left);
}

// How many authorities the store holds at most once `value` is applied to `before`: the
// stored ones it does not blank, and its new ones.
size_t mostAuthorities(const Json::Value& before, const Json::Value& value) {
    size_t most = 0;
    for (const Json::Value& old : before) {
        const Json::Value* change = findById(value, old);
        if (!change || !SinkValue::text(*change, "certificateValue").empty()) ++most;
    }
    for (const Json::Value& entry : value)
        if (!findById(before, entry)) ++most;
    return most;
}

// Puts the per-authority files back as they were before `installed` was built.
void undo(const Installed& installed) {
    for (const std::string& id : installed.added)
        if (validCertificateId(id)) std::remove((CERTS_PATH + id + ".pem").c_str());
    for (const Json::Value& old : installed.replaced)
        if (hashCertificate(old) != 0)
            logger.zqError("Could not put back the ca-certificate file of %s",
                           SinkValue::text(old, "id").c_str());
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
    // Two entries of one id would write one file twice and leave the bundle and the list
    // holding both.
    const std::string twice = repeatedId(value);
    if (value.isArray() && !value.empty() && !twice.empty()) {
        logger.zqError("Refusing the authorities: the id %s is named more than once",
                       twice.c_str());
        return -1;
    }
    const Json::Value& view = stored;  // reading adds no member
    const Json::Value& list =
        view.isObject() ? view[KEY_AUTHORITIES] : Json::Value::nullSingleton();
    const Json::Value before = list.isArray() ? list : Json::Value(Json::arrayValue);
    const AuthorityRecord record(INSTALLED_AUTHORITIES_PATH, CERTS_PATH);
    std::set<std::string> recorded;
    // Without knowing its own files the sink can tell none from the system's. A store
    // older than the record holds the stored authorities as the sink wrote them: those
    // files are its own.
    if (!record.read(recorded)) return -1;
    if (!record.present() && !record.adopt(before, recorded)) return -1;
    Installed installed(std::move(recorded));
    // Without a list the pass only takes away what is installed but not stored.
    const bool listed = value.isArray() && !value.empty();
    if (!listed && AuthorityRecord::unlisted(installed.recorded, before).empty()) {
        logger.zqDebug("Authorities must be an array of at least 1 CA. Nothing to do.");
        return 0;
    }
    const Json::Value change = listed ? value : Json::Value(Json::arrayValue);
    const size_t most = mostAuthorities(before, change);
    if (most > kMaxAuthorities) {
        logger.zqError("Refusing the authorities: the store would hold %zu, more than %zu",
                       most, kMaxAuthorities);
        return -1;
    }
    // From the first file changed until c_rehash has made the links anew, a cut leaves
    // links that do not agree with the files: the mark has the next start rehash.
    if (!StoreRehash::mark()) return -1;
    bool refused = false;

    for (const Json::Value& old : before) {
        const Json::Value* update = findById(change, old);
        const std::string id = SinkValue::text(old, "id");
        if (!update) {
            logger.zqInfo("Writing existing authorities back to ca-certificates file: %s",
                          id.c_str());
            if (!keep(old, installed)) {
                logger.zqInfo("Did not write pre-existing authority to file or json.");
                if (installed.foreign(id)) refused = true;
            }
        } else if (!SinkValue::text(*update, "certificateValue").empty()) {
            logger.zqInfo("Updating ca-certificates file: %s", id.c_str());
            const Outcome outcome =
                install(*update, installed, "Did not write authority to file or json.");
            if (outcome == Outcome::Installed) {
                installed.replaced.push_back(old);
                logger.zqInfo("Certificate Authority has been updated: %s", id.c_str());
            } else {
                // Its own file is as it was, so it stays trusted; a file of another owner
                // under its name was never the stored authority's.
                if (outcome == Outcome::Refused) keep(old, installed);
                refused = true;
            }
        } else if (installed.recorded.count(id)) {
            installed.removed.push_back(id);
        } else {
            // Never installed by the sink: whatever has its name stays.
            logger.zqInfo("Delete ca-certificate %s: no file of the sink to remove", id.c_str());
        }
    }

    for (const Json::Value& entry : change) {
        if (findById(before, entry)) continue;
        const std::string id = SinkValue::text(entry, "id");
        if (SinkValue::text(entry, "certificateValue").empty() && installed.recorded.count(id)) {
            // Installed by a change that was cut short before the list was stored.
            installed.removed.push_back(id);
            continue;
        }
        logger.zqInfo("Trying to add ca-certificate file: %s", id.c_str());
        if (install(entry, installed, "Did not write new authority to file or json.") ==
            Outcome::Installed) {
            installed.added.push_back(id);
            logger.zqInfo("Certificate Authority has been added: %s", id.c_str());
        } else {
            refused = true;
        }
    }

    if (installed.entries.empty()) {
        logger.zqWarn("No certificate authorities to install. Deleting ca-certificates file.");
        std::remove(CA_BUNDLE_PATH.c_str());
    } else if (!AtomicFileWriter::write(CA_BUNDLE_PATH, installed.bundle)) {
        logger.zqError("Unable to open CA_CERTS_FILE");
        // Nothing else is done: a file left here would be trusted at the next rehash.
        undo(installed);
        return -1;
    }
    removeUnlisted(installed);
    stored[KEY_AUTHORITIES] = installed.entries;

    // A store whose links do not make every listed authority trusted fails the change;
    // the mark stays, and the next start rehashes it.
    const bool trusted = StoreRehash::run();
    logger.zqInfo("Authorities done.");
    // What was installed is stored; a refused or untrusted authority still fails the change.
    return refused || !trusted ? -1 : 0;
}
