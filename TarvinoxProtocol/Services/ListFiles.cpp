/*
 * Carries a file listing: one object stands either for the whole message, with a path and a vector
 * of entries, or for a single entry in that vector. ToNetworkFormat writes a request as its path
 * alone, and a reply as its path plus either an error or a "files" array built by EntryJson.
 * FromNetworkFormat reads the same shape back, using EntryFromJson for each element that is an
 * object. Values are kept as text parameters in between and converted by the JsonFields helpers.
 */
#include "ListFiles.h"

#include <cstdint>
#include <string>

#include "JsonFields.h"
#include "JsonText.h"
#include "LinePrefix.h"
#include "PathMember.h"

namespace Tarvinox {

namespace {

const char* const kListedPath = "path";
const char* const kListedName = "name";
const char* const kSize = "size";
const char* const kCreationDate = "creationdate";
const char* const kModifiedDate = "modifieddate";
const char* const kChecksum = "checksum";
const char* const kReadOnly = "readonly";
const char* const kVersion = "version";
const char* const kListError = "error";
const char* const kFiles = "files";
const char* const kPathRequired = "Path is required";

const char* const* ListFilesParameterNames() {
    static const char* const parameterNames[] = {kListedPath,     kListedName,     kSize,    kCreationDate, kModifiedDate,
                                                 kChecksum, kReadOnly, kVersion, kListError,        nullptr};
    return parameterNames;
}

}  // namespace

ListFiles::ListFiles() : FixedOrderMessage(ListFilesParameterNames(), false) {}

// The base is built afresh on the name table, so the parameter values and the reply flag have to
// be carried over by hand. A new data member must be added here too, or it is lost when entries
// are copied into the vector.
ListFiles::ListFiles(const ListFiles& other)
    : TarvinoxLoggable(), FixedOrderMessage(ListFilesParameterNames(), false), _files(other._files) {
    _parameters = other._parameters;
    SetIsReply(other.GetIsReply());
}

void ListFiles::AddListFiles(const ListFiles& entry) {
    _files.push_back(entry);
}

// A parameter that was not set becomes a JSON null, so an entry has the same seven members
// whatever is known of the file. The path and the error belong to the whole message and are left
// out.
Json::Value ListFiles::EntryJson() const {
    Json::Value entry(Json::objectValue);
    SetJsonString(entry, kListedName, GetParameter(kListedName));
    SetJsonNumber<uint64_t>(entry, kSize, GetParameter(kSize));
    SetJsonNumber<uint64_t>(entry, kCreationDate, GetParameter(kCreationDate));
    SetJsonNumber<uint64_t>(entry, kModifiedDate, GetParameter(kModifiedDate));
    SetJsonNumber<uint32_t>(entry, kChecksum, GetParameter(kChecksum));
    SetJsonString(entry, kVersion, GetParameter(kVersion));
    SetJsonBool(entry, kReadOnly, GetParameter(kReadOnly));
    return entry;
}

std::string ListFiles::ToNetworkFormat(bool isCommand) const {
    const char* path = GetParameter(kListedPath);
    Json::Value root(Json::objectValue);
    if (path != nullptr) root[kListedPath] = path;
    const char* error = GetParameter(kListError);
    if (!isCommand && error != nullptr && *error != '\0') {
        root[kListError] = error;
    } else if (!isCommand) {
        // The member is made an array before the loop, so a folder without files gives an empty
        // array, not a missing or null member.
        Json::Value& files = root[kFiles] = Json::Value(Json::arrayValue);
        for (const ListFiles& entry : _files) files.append(entry.EntryJson());
    }
    return LinePrefix(*this, isCommand) + JsonText::Compact(root);
}

// Members that are missing or of the wrong type leave their parameter unset instead of failing the
// entry.
ListFiles ListFiles::EntryFromJson(const Json::Value& object) {
    ListFiles entry;
    uint64_t number = 0;
    for (const char* name : {kSize, kChecksum}) {
        if (GetJsonNumber(object, name, number)) entry.SetParameter(name, std::to_string(number).c_str());
    }
    for (const char* name : {kCreationDate, kModifiedDate}) {
        // A time stamp is a signed 32-bit number: only the low 32 bits count.
        if (GetJsonNumber(object, name, number)) {
            // For example, 4294967301 is stored as "5" and 4294967295 as "-1".
            entry.SetParameter(name, std::to_string(static_cast<int32_t>(static_cast<uint32_t>(number))).c_str());
        }
    }
    bool flag = false;
    if (GetJsonBool(object, kReadOnly, flag)) entry.SetParameter(kReadOnly, flag ? "1" : "0");
    std::string text;
    for (const char* name : {kListedName, kVersion}) {
        if (GetJsonString(object, name, text)) entry.SetParameter(name, text.c_str());
    }
    return entry;
}

bool ListFiles::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    Json::Value root;
    std::string parseError;
    if (!ParseJson(text, root, parseError)) {
        error = "Unparseable JSON";
        return false;
    }
    std::string path;
    if (PathMember(root, path)) {
        // A reply has to name its path, while a request may lack one as long as its text is a JSON
        // object.
        SetParameter(kListedPath, path.c_str());
    } else if (!isCommand || !root.isObject()) {
        error = kPathRequired;
        return false;
    }
    // A request without a usable path is read without one, and answered as the other file
    // words answer one: unread, its whole text would be taken for the path.
    if (isCommand) return true;
    std::string reason;
    // An error string ends the reading, even an empty one, so a "files" array next to it is
    // ignored.
    if (GetJsonString(root, kListError, reason)) {
        SetParameter(kListError, reason.c_str());
        return true;
    }
    // The end pointer is the name plus its length, 5 for "files", and must change with the name.
    const Json::Value* files = root.find(kFiles, kFiles + 5);
    if (files == nullptr || !files->isArray()) return true;
    for (const Json::Value& element : *files) {
        if (element.isObject()) AddListFiles(EntryFromJson(element));
    }
    return true;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateListFiles() {
    return new Tarvinox::ListFiles();
}
