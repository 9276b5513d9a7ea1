#pragma once

// The certificate sink's record of the authority files it installed. The store folder also
// holds the system's own certificates, so an authority file is only ever removed as
// unlisted when the record names it. The record is written (atomically, synced) before the
// files it names, so a daemon stopped between the two leaves no file the next pass cannot
// recognise as its own.

#include <set>
#include <string>

#include <json/value.h>

class AuthorityRecord {
public:
    /// The record kept at `path`, of the files "<id>.pem" in the folder `store` (ending in
    /// "/").
    AuthorityRecord(std::string path, std::string store);

    /// The ids whose files the sink installed. Without a record (an install from before
    /// the record was kept, or one that cannot be read) the ids of the entries of `listed`
    /// count as the installed ones: nothing outside the list is then ever removed.
    std::set<std::string> installed(const Json::Value& listed) const;
    /// Replaces the record by `ids` (only ids that may name a file are kept), atomically and
    /// synced: true; false when it could not be written, the record then as it was.
    bool write(const std::set<std::string>& ids) const;
    /// Removes the record: the store was emptied.
    void forget() const;

    /// The ids of `installed` that no entry of `listed` has.
    static std::set<std::string> unlisted(const std::set<std::string>& installed,
                                          const Json::Value& listed);
    /// Removes the files of `ids` from the store (a file already gone counts as removed):
    /// the ids whose file could not be removed.
    std::set<std::string> removeFiles(const std::set<std::string>& ids) const;

private:
    std::string _path;
    std::string _store;
};
