#pragma once

// The certificate sink's record of the authority files it installed. The store folder also
// holds the system's own certificates, so the record alone tells which authority files are
// the sink's: only a recorded regular file is ever written over or removed, and an id is
// recorded (atomically, synced) before its file is first written, only while nothing else
// lies under its file name. A daemon stopped between the two therefore leaves no file the
// next pass cannot recognise as its own.

#include <set>
#include <string>

#include <json/value.h>

class AuthorityRecord {
public:
    /// What the store holds under the file name of an id.
    enum class Slot {
        Free,     ///< nothing
        File,     ///< a regular file
        Foreign,  ///< a link (dangling or not), a folder or any other kind of file
    };

    /// The record kept at `path`, of the files "<id>.pem" in the folder `store` (ending in
    /// "/").
    AuthorityRecord(std::string path, std::string store);

    /// Puts the ids the record names into `ids` (none without a record): true; false,
    /// logged, when there is a record that cannot be read, `ids` then unchanged.
    bool read(std::set<std::string>& ids) const;
    /// Replaces the record by `ids` (only ids that may name a file are kept), atomically and
    /// synced: true; false when it could not be written, the record then as it was.
    bool write(const std::set<std::string>& ids) const;
    /// As write(), and whatever lies at the record's path (a FIFO, a folder) makes way: for
    /// a record that cannot be read.
    bool replace(const std::set<std::string>& ids) const;
    /// The ids whose files the store holds exactly as the sink writes an authority: a
    /// regular file "<id>.pem" holding one certificate with its whole body on one line
    /// between its header and footer lines, and a line feed, which no other program
    /// writes. What a record that cannot be read can still be told from.
    std::set<std::string> provenInstalled() const;
    /// Removes the record: the sink's authorities are gone.
    void forget() const;
    /// Whether there is a record, readable or not.
    bool present() const;
    /// For a store older than the record: puts into `ids` the ids of the `stored` entries
    /// whose files are regular files holding exactly the certificate text the sink writes
    /// for them, and records them. True when nothing had to be recorded or the record was
    /// written; false when it could not be.
    bool adopt(const Json::Value& stored, std::set<std::string>& ids) const;
    /// What the store holds under the file name of `id`.
    Slot slot(const std::string& id) const;

    /// The ids of `installed` that no entry of `listed` has.
    static std::set<std::string> unlisted(const std::set<std::string>& installed,
                                          const Json::Value& listed);
    /// Removes the regular files of `ids` from the store (a file already gone counts as
    /// removed; anything else under such a name is left alone and no longer the sink's):
    /// the ids whose file could not be removed.
    std::set<std::string> removeFiles(const std::set<std::string>& ids) const;

private:
    /// write(), or replace() when `anyKind`.
    bool store(const std::set<std::string>& ids, bool anyKind) const;

    std::string _path;
    std::string _store;
};
