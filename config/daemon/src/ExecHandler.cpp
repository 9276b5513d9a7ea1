/*
 * Fetches a string member by key, or only tests for it when text is null; failure leaves text
 * untouched.
 */
#include "ExecHandler.h"

bool ExecHandler::pathText(const Json::Value& params, const char* path, std::string* text) {
    if (!params.isObject()) return false;
    const Json::Value* member = params.find(path, path + std::char_traits<char>::length(path));
    if (!member || !member->isString()) return false;
    if (text) *text = member->asString();
    return true;
}
