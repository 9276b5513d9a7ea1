/*
 * Keeps a record file with the ids of the authority certificates the sink installed, so that it
 * can later remove the ones no longer listed without touching files that came from elsewhere. An
 * id stands for the file "id.pem" in the store folder; the folder's path is joined directly to the
 * name and so must end with a slash. The set of ids can come from the record, or be worked out
 * from the store by adopt or provenInstalled. unlisted then picks the ids to drop, and removeFiles
 * deletes their files and returns those it could not delete.
 */
#include "AuthorityRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "AtomicFileWriter.h"
#include "CertificateEntry.h"
#include "CertificatePaths.h"
#include "ConfigConstants.h"
#include "FileReader.h"
#include "SinkValue.h"
#include "X509Certificate.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

// The record is one id a line; ids are at most 64 characters, and 64 authorities at most
// are stored, so anything much larger is no record of ours.
constexpr size_t kMaxRecordBytes = 64 * 1024;
// Far above any certificate the schema lets a change store.
constexpr size_t kMaxCertificateFileBytes = 1024 * 1024;

// Anything but a list gives an empty set, which makes unlisted return all the installed ids.
std::set<std::string> listedIds(const Json::Value& listed) {
    std::set<std::string> ids;
    if (!listed.isArray()) return ids;
    for (const Json::Value& entry : listed) {
        const std::string id = SinkValue::text(entry, "id");
        if (validCertificateId(id)) ids.insert(id);
    }
    return ids;
}

// Whether `content` is an authority's file as the sink writes it: its stored (normalised)
// text and a line feed, holding a certificate.
bool writtenBySink(const std::string& content) {
    if (content.empty() || content.back() != '\n') return false;
    Json::Value entry;
    entry["certificateValue"] = content.substr(0, content.size() - 1);
    std::string text;
    // The text goes through fixCert once more and must come out the same; a file in any other
    // layout is not claimed, even if it holds a proper certificate.
    return fixCert(entry, text, false) == 0 &&
           SinkValue::text(entry, "certificateValue") + NEWLINE == content &&
           X509Certificate(text).valid();
}

}  // namespace

AuthorityRecord::AuthorityRecord(std::string path, std::string store)
    : _path(std::move(path)), _store(std::move(store)) {}

// A missing record is a success with no ids. On other errors the result is false and ids keeps
// what it held, so a caller must not take it for the recorded set.
bool AuthorityRecord::read(std::set<std::string>& ids) const {
    std::string text;
    if (!FileReader::read(_path, text, kMaxRecordBytes)) {
        if (errno == ENOENT) {
            ids.clear();
            return true;
        }
        logger.zqError("Cannot read the record of installed authorities %s: %s", _path.c_str(),
                       std::strerror(errno));
        return false;
    }
    ids.clear();
    std::istringstream lines(text);
    for (std::string id; std::getline(lines, id);)
        if (validCertificateId(id)) ids.insert(id);
    return true;
}

bool AuthorityRecord::write(const std::set<std::string>& ids) const {
    return store(ids, false);
}

bool AuthorityRecord::replace(const std::set<std::string>& ids) const {
    return store(ids, true);
}

// The set is ordered, so equal sets give equal files with one id a line. An empty set still writes
// a record, which present tells apart from having none. anyKind only selects the writer function.
bool AuthorityRecord::store(const std::set<std::string>& ids, bool anyKind) const {
    std::string text;
    for (const std::string& id : ids)
        if (validCertificateId(id)) text += id + "\n";
    if (anyKind ? AtomicFileWriter::writeOwnName(_path, text)
                : AtomicFileWriter::write(_path, text))
        return true;
    logger.zqError("Cannot write the record of installed authorities %s: %s", _path.c_str(),
                   std::strerror(errno));
    return false;
}

std::set<std::string> AuthorityRecord::provenInstalled() const {
    std::set<std::string> ids;
    DIR* dir = opendir(_store.c_str());
    // A store that cannot be opened proves nothing, so the answer is the empty set.
    if (!dir) return ids;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
    const std::string suffix = ".pem";
    for (const std::string& name : names) {
        // The length test rejects a file named just ".pem", whose id would be empty, and keeps the
        // subtraction from wrapping around for shorter names. "root1.pem" gives the id "root1".
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string id = name.substr(0, name.size() - suffix.size());
        std::string content;
        // The order matters: the slot is checked before the read, so a symbolic link or a folder
        // with a fitting name is passed over unread.
        if (!validCertificateId(id) || slot(id) != Slot::File ||
            !FileReader::read(_store + name, content, kMaxCertificateFileBytes) ||
            !writtenBySink(content))
            continue;
        logger.zqInfo("Authority %s is one this sink installed", id.c_str());
        ids.insert(id);
    }
    return ids;
}

void AuthorityRecord::forget() const {
    // A record that is already gone is what the caller wanted, so only other errors are logged.
    if (std::remove(_path.c_str()) != 0 && errno != ENOENT)
        logger.zqError("Cannot remove the record of installed authorities %s: %s",
                       _path.c_str(), std::strerror(errno));
}

bool AuthorityRecord::present() const {
    struct stat st;
    // Only ENOENT means absent. Any other error, such as a denied access, counts as present, so an
    // unreadable record is not mistaken for none.
    return lstat(_path.c_str(), &st) == 0 || errno != ENOENT;
}

// Adds to ids those stored authorities whose file holds exactly the stored text and a line feed,
// then writes the record. With no ids it writes nothing and succeeds, so false means that the
// write failed.
bool AuthorityRecord::adopt(const Json::Value& stored, std::set<std::string>& ids) const {
    if (!stored.isArray()) return true;
    for (const Json::Value& entry : stored) {
        const std::string id = SinkValue::text(entry, "id");
        std::string content;
        if (validCertificateId(id) && slot(id) == Slot::File &&
            FileReader::read(_store + id + ".pem", content, kMaxCertificateFileBytes) &&
            content == SinkValue::text(entry, "certificateValue") + NEWLINE) {
            logger.zqInfo("Authority %s was installed before the record was kept; recording it",
                          id.c_str());
            ids.insert(id);
        }
    }
    return ids.empty() || write(ids);
}

// lstat does not follow links, so a symbolic link is Foreign even when it leads to a regular file.
// An error other than ENOENT is Foreign too, since what is there is unknown.
AuthorityRecord::Slot AuthorityRecord::slot(const std::string& id) const {
    struct stat st;
    if (lstat((_store + id + ".pem").c_str(), &st) != 0)
        return errno == ENOENT ? Slot::Free : Slot::Foreign;
    return S_ISREG(st.st_mode) ? Slot::File : Slot::Foreign;
}

// With a, b and c installed and a and c listed, the result is b.
std::set<std::string> AuthorityRecord::unlisted(const std::set<std::string>& installed,
                                                const Json::Value& listed) {
    const std::set<std::string> keep = listedIds(listed);
    std::set<std::string> result;
    for (const std::string& id : installed)
        if (!keep.count(id)) result.insert(id);
    return result;
}

// Only ids whose deletion failed are returned. A file already gone counts as done, and a foreign
// one is logged but not returned, so it is not reported as still to be removed.
std::set<std::string> AuthorityRecord::removeFiles(const std::set<std::string>& ids) const {
    std::set<std::string> left;
    for (const std::string& id : ids) {
        // The id becomes part of a path that is deleted, so an invalid one is dropped before the
        // path is built.
        if (!validCertificateId(id)) continue;
        const std::string file = _store + id + ".pem";
        const Slot found = slot(id);
        if (found == Slot::Free) continue;
        if (found == Slot::Foreign) {
            // Something else took the name since: it is no longer the sink's to remove.
            logger.zqError("Not removing %s: it is no file this sink installed", file.c_str());
        } else if (std::remove(file.c_str()) == 0) {
            logger.zqInfo("Removed ca-certificate %s, which the stored authorities do not list",
                          id.c_str());
        } else if (errno != ENOENT) {
            logger.zqError("Cannot remove ca-certificate %s: %s", file.c_str(),
                           std::strerror(errno));
            left.insert(id);
        }
    }
    return left;
}
