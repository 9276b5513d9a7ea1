#include "DelFile.h"

#include "JsonText.h"
#include "JsonFields.h"
#include "LinePrefix.h"
#include "PathMember.h"

namespace Tarvinox {

namespace {

const char* const kPath = "path";
const char* const kError = "error";

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {kPath, kError, nullptr};
    return parameterNames;
}

}  // namespace

DelFile::DelFile() : FixedOrderMessage(ParameterNames(), false) {}

std::string DelFile::ToNetworkFormat(bool isCommand) const {
    const char* path = GetParameter(kPath);
    Json::Value root(Json::objectValue);
    if (path != nullptr) root[kPath] = path;
    if (const char* error = GetParameter(kError)) root[kError] = error;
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
    if (PathMember(root, path)) SetParameter(kPath, path.c_str());
    std::string reason;
    if (GetJsonString(root, kError, reason)) SetParameter(kError, reason.c_str());
    return true;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateDeleteFile() {
    return new Tarvinox::DelFile();
}
