#pragma once

#include <string>
#include <vector>

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "listfiles": the files at "path". The reply carries "path" and the list "files", one
/// object per entry with all seven members "name", "size", "creationdate",
/// "modifieddate", "checksum", "readonly" and "version" (JSON null where the entry lacks
/// one), or "error" instead of the list. Each entry is itself a ListFiles whose
/// parameters describe one file. Parameters start absent.
class ListFiles : public FixedOrderMessage {
public:
    ListFiles();
    /// Copies the parameters, the reply flag and the entries with theirs.
    ListFiles(const ListFiles& other);
    ListFiles& operator=(const ListFiles&) = delete;

    const char* CommandName() const override { return "listfiles"; }
    Message* NewInstance() const override { return new ListFiles(); }
    /// "@" for a reply, "listfiles", a blank and JSON: "path" alone for a command;
    /// "path" (when set) and a non-empty "error" for a failed reply; else "path" and
    /// "files". An entry's own entries are never written. A command passed on for a peer
    /// may lack "path".
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Needs a non-empty string "path" ("Path is required") in a command and a reply
    /// alike; text that is no JSON fails with "Unparseable JSON". A reply's string
    /// "error" is taken instead of a list; otherwise each object of a "files" array
    /// becomes an entry of the members of the right JSON type (other elements are
    /// skipped).
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;

    const std::vector<ListFiles>& GetListFiles() const { return _files; }
    /// Appends a copy of `entry`.
    void AddListFiles(const ListFiles& entry);

private:
    /// The entry's JSON object, every member present.
    Json::Value EntryJson() const;
    /// An entry of the members of `object` that have the right JSON type.
    static ListFiles EntryFromJson(const Json::Value& object);

    std::vector<ListFiles> _files;  ///< the entries, in order
};

}  // namespace Tarvinox

/// A new ListFiles, for the command-word map.
Tarvinox::Message* CreateListFiles();
