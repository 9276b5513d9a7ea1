/*
 * Writes a log row as a JSON object behind a line prefix, and reads such an object back. Seqno,
 * eventid and time are stored as base-class parameters, while the free list of texts is kept in
 * _params. Writing leaves out whatever is unset or empty; reading insists on seqno alone.
 */
#include "LogRow.h"

#include "JsonText.h"
#include "LinePrefix.h"

namespace Tarvinox {

namespace {

const char* const kSeqno = "seqno";
const char* const kEventid = "eventid";
const char* const kTime = "time";
const char* const kLogRowParams = "params";

const char* const* LogRowParameterNames() {
    static const char* const parameterNames[] = {kSeqno, kEventid, kTime, nullptr};
    return parameterNames;
}

}  // namespace

LogRow::LogRow() : FixedOrderMessage(LogRowParameterNames(), false) {}

void LogRow::AddParams(const std::vector<std::string>& params) {
    _params.insert(_params.end(), params.begin(), params.end());
}

std::string LogRow::ToNetworkFormat(bool isCommand) const {
    Json::Value root(Json::objectValue);
    for (const char* name : {kSeqno, kEventid, kTime}) {
        if (const char* value = GetParameter(name)) root[name] = value;
    }
    if (!_params.empty()) {
        Json::Value& params = root[kLogRowParams] = Json::Value(Json::arrayValue);
        for (const std::string& param : _params) params.append(param);
    }
    return LinePrefix(*this, isCommand) + JsonText::Compact(root);
}

bool LogRow::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    std::string parseError;
    if (!ParseJson(text, root, parseError) || !root.isObject()) {
        error = "Invalid JSON.";
        return false;
    }
    const Json::Value& seqno = root[kSeqno];
    // A missing member and an explicit null both read as null here, so both are refused, as is an
    // object or array.
    if (seqno.isNull() || !JsonText::IsScalar(seqno)) {
        error = "Seqno is required.";
        return false;
    }
    SetParameter(kSeqno, seqno.asString().c_str());
    for (const char* name : {kEventid, kTime}) {
        const Json::Value& member = root[name];
        if (!member.isNull() && JsonText::IsScalar(member)) SetParameter(name, member.asString().c_str());
    }
    const Json::Value& params = root[kLogRowParams];
    // The list is taken whole or not at all: ["a", 1] is stored as two texts, while ["a", {}] adds
    // nothing and the row still counts as read.
    if (params.isArray() && JsonText::ElementsAreScalar(params)) {
        for (const Json::Value& param : params) _params.push_back(param.asString());
    }
    return true;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateLogRow() {
    return new Tarvinox::LogRow();
}
