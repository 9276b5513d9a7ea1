/*
 * Builds the manifest entirely in the constructor: the text is parsed into a local JSON tree, and
 * what is kept is copied out before that tree goes away. Both early returns leave the object
 * empty, with the log line as the only report of the failure.
 */
#include "FWUPDTInfo.h"

#include <json/value.h>

#include "JsonText.h"
#include "Message.h"

namespace {

const char* const kParseError = "TQ7727E Error(s) parsing json.txt file";

/// The member `key` of `root` when it is an array, else an empty array.
const Json::Value& ArrayMember(const Json::Value& root, const char* key) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const Json::Value kEmpty(Json::arrayValue);
    const Json::Value* member = root.find(key, key + std::char_traits<char>::length(key));
    return member != nullptr && member->isArray() ? *member : kEmpty;
}

}  // namespace

FWUPDTInfo::FWUPDTInfo(const std::string& text) {
    _log = &g_Log;
    Json::Value root;
    std::string error;
    if (!Tarvinox::Message::ParseJson(text, root, error)) {
        LogWithDetail(_log, TarvinoxLog::kError, kParseError, error.c_str());
        return;
    }
    // ArrayMember calls find without a type test of its own, so only an object may get past this
    // point.
    if (!root.isObject()) {
        LogWithDetail(_log, TarvinoxLog::kError, kParseError, "the manifest is no JSON object");
        return;
    }
    _classname = FWUPDTFile::ReadText(root, "classname", "TQ7728I After parsing classname");
    _version = FWUPDTFile::ReadText(root, "version", "TQ7728I After parsing version");
    const Json::Value& devices = ArrayMember(root, "device");
    for (Json::ArrayIndex index = 0; index < devices.size(); ++index) {
        const Json::Value& device = devices[index];
        // A device that is no scalar keeps its place as empty text, whereas the loop below drops
        // unusable files.
        _devices.push_back(Tarvinox::JsonText::IsScalar(device) ? device.asString() : std::string());
        LogWithDetail(_log, TarvinoxLog::kDetail, "TQ7728I After parsing devices", _devices.back().c_str());
    }
    const Json::Value& files = ArrayMember(root, "files");
    for (Json::ArrayIndex index = 0; index < files.size(); ++index) {
        if (files[index].isObject()) _files.emplace_back(files[index]);
    }
    _expectedTime = FWUPDTFile::ReadText(root, "expectedtime", "TQ7728I After parsing expectedtime");
}
