/*
 * Turns one manifest element into four texts through a single static reader, which FWUPDTInfo also
 * uses for its own text members.
 */
#include "FWUPDTFile.h"

#include <string>

#include "JsonText.h"

FWUPDTFile::FWUPDTFile(const Json::Value& element) {
    _log = &g_Log;
    _name = ReadText(element, "name", "TQ7728I After parsing filename");
    _path = ReadText(element, "path", "TQ7728I After parsing path");
    _version = ReadText(element, "version", "TQ7728I After parsing version");
    _checksum = ReadText(element, "checksum", "TQ7728I After parsing checksum");
}

std::string FWUPDTFile::ReadText(const Json::Value& object, const char* key, const char* logText) {
    // jsoncpp's find accepts only an object or null, so other values count as lacking the member.
    const Json::Value* member =
        object.isObject() ? object.find(key, key + std::char_traits<char>::length(key)) : nullptr;
    std::string text;
    // asString throws for an array or object, hence the test.
    if (member != nullptr && Tarvinox::JsonText::IsScalar(*member)) text = member->asString();
    LogWithDetail(&g_Log, TarvinoxLog::kDetail, logText, text.c_str());
    return text;
}
