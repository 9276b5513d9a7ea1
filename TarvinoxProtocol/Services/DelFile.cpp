#include "DelFile.h"

#include "JsonText.h"
#include "JsonFields.h"
#include "LinePrefix.h"
#include "PathMember.h"

namespace Tarvinox {

namespace {

const char* const kDelFilePath = "path";
const char* const kDelFileError = "error";

const char* const* DelFileParameterNames() {
    static const char* const parameterNames[] = {kDelFilePath, kDelFileError, nullptr};
    return parameterNames;
}

}  // namespace

DelFile::DelFile() : FixedOrderMessage(DelFileParameterNames(), false) {}

std::string DelFile::ToNetworkFormat(bool isCommand) const {
    const char* path = GetParameter(kDelFilePath);
    Json::Value root(Json::objectValue);
    if (path != nullptr) root[kDelFilePath] = path;
    if (const char* error = GetParameter(kDelFileError)) root[kDelFileError] = error;
    return LinePrefix(*this, isCommand) + JsonText::Compact(root);
}

bool DelFile::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    if (!root.isObject()) {
        error = "Path is required";
        return false;
    }
    // A request without a usable path is read without one and refused by the service:
    // unread, its whole text would be taken for the path of the file to delete.
    std::string path;
    if (PathMember(root, path)) SetParameter(kDelFilePath, path.c_str());
    std::string reason;
    if (GetJsonString(root, kDelFileError, reason)) SetParameter(kDelFileError, reason.c_str());
    return true;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateDeleteFile() {
    return new Tarvinox::DelFile();
}
