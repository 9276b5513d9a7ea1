/*
 * Turns JSON-RPC texts into lines and hands them to the protocol as received messages. After
 * parsing, ExtractMethods and ExtractInner call each other to walk through arrays and unmarked
 * objects down to objects marked "jsonrpc", which ConvertJSONRPC turns into lines. The message
 * info gets an object's id before its line is delivered. A text that fails to parse with an error
 * is answered over the transport instead.
 */
#include "JSONToTarvinoxConverter.h"

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <vector>

#include "IJSONMessageInfo.h"
#include "IOstrelLibrary.h"
#include "IProtocol.h"
#include "JSONRPCRequest.h"
#include "JSONRPCResponse.h"
#include "JsonText.h"
#include "ProtocolAssert.h"

namespace Tarvinox {

namespace {

const char* const kUnit = "TarvinoxProtocol/JSONToTarvinoxConverter";

/// The JSON-RPC error code of a text that is not JSON.
const int kParseErrorCode = -32700;

/// Appends the text of each element of an array, or of each member value of an object in
/// name order, each after `first` for the first and a blank for the others. Nothing for a
/// scalar or null.
void AppendWords(const Json::Value& words, const char* first, std::string& line) {
    if (!words.isArray() && !words.isObject()) return;
    bool isFirst = true;
    for (const Json::Value& word : words) {
        line += isFirst ? first : " ";
        // asString throws for an array or object, so ConvertJSONRPC checks convertibility before
        // any words are appended.
        line += word.asString();
        isFirst = false;
    }
}

}  // namespace

JSONToTarvinoxConverter::JSONToTarvinoxConverter(IProtocol* protocol, IOstrelLibrary* transport, bool isReliable)
    : _protocol(protocol), _transport(transport), _isReliable(isReliable) {
    PELSTROM_ASSERT(protocol != nullptr, kUnit, "(protocol) != NULL");
    PELSTROM_ASSERT(transport != nullptr, kUnit, "(transport) != NULL");
}

void JSONToTarvinoxConverter::ParseAndConvertJSONRPC(ConnectionHandle connection, const std::string& text,
                                                     IJSONMessageInfo* info) {
    Json::Value root;
    std::string error;
    if (JsonText::ParseDocument(text, root, error)) {
        ExtractMethods(connection, root, info);
        return;
    }
    // A failure that gives no error text is left unanswered.
    if (error.empty()) return;
    Json::Value reply(Json::objectValue);
    reply["jsonrpc"] = "2.0";
    reply["error"]["code"] = kParseErrorCode;
    reply["error"]["message"] = error;
    // The id is echoed when the failed parse left an object holding one; otherwise it is null. The
    // check comes first because get() does not work on an array or a scalar.
    reply["id"] = root.isObject() ? root.get("id", Json::Value()) : Json::Value();
    std::string line = JsonText::Compact(reply);
    line += '\n';
    _transport->SendDataToPeer(connection, std::vector<uint8_t>(line.begin(), line.end()));
}

void JSONToTarvinoxConverter::ExtractMethods(ConnectionHandle connection, const Json::Value& value,
                                             IJSONMessageInfo* info) {
    if (value.isArray()) {
        ExtractInner(connection, value, info);
        return;
    }
    // Scalars and nulls met on the way down are ignored.
    if (!value.isObject()) return;
    JSONRPC_TYPE type = NOTJSONRPC_TYPE;
    // An unmarked object is searched through its member values, so a request wrapped in {"a":
    // {...}} is still found. A marked one is not searched further, even when it cannot be
    // converted.
    if (!isJSONRPC(value.getMemberNames(), type)) {
        ExtractInner(connection, value, info);
        return;
    }
    const std::string line = ConvertJSONRPC(connection, value, type, info);
    // An empty line stands for an object that gave nothing to deliver. The sender is passed as a
    // default endpoint.
    if (!line.empty()) _protocol->MessageReceived(connection, _isReliable, line, boost::asio::ip::udp::endpoint());
}

void JSONToTarvinoxConverter::ExtractInner(ConnectionHandle connection, const Json::Value& value,
                                           IJSONMessageInfo* info) {
    for (const Json::Value& element : value) ExtractMethods(connection, element, info);
}

std::string JSONToTarvinoxConverter::ConvertJSONRPC(ConnectionHandle, const Json::Value& object, JSONRPC_TYPE type,
                                                    IJSONMessageInfo* info) {
    std::string line;
    Json::Value id;
    switch (type) {
        case REQUEST_TYPE: {
            const JSONRPCRequest request(object);
            // An inconvertible object returns before SetJSONID, so the info is not touched; the
            // two response cases do the same.
            if (!request.IsConvertible()) return std::string();
            line = ConvertRequestToCommand(request);
            id = request.Id();
            break;
        }
        case RESULT_TYPE: {
            const JSONRPCResponse response(object);
            if (!response.IsConvertibleResult()) return std::string();
            line = ConvertResponseToReply(response);
            id = response.Id();
            break;
        }
        case ERROR_TYPE: {
            const JSONRPCResponse response(object);
            if (!response.IsConvertibleError()) return std::string();
            line = ConvertResponseToError(response);
            id = response.Id();
            break;
        }
        case NOTJSONRPC_TYPE:
            return std::string();
    }
    // In an array of several objects this runs again for each converted one, just before its line
    // is delivered, so line and id belong together.
    if (info != nullptr) info->SetJSONID(id);
    return line;
}

// The result tells only whether the "jsonrpc" mark is there; a marked object with no known kind
// returns true with NOTJSONRPC_TYPE and converts to nothing. The first kind in `names` wins:
// getMemberNames sorts, so an object with both "error" and "result" counts as an error.
bool JSONToTarvinoxConverter::isJSONRPC(const Json::Value::Members& names, JSONRPC_TYPE& whichType) {
    whichType = NOTJSONRPC_TYPE;
    bool marked = false;
    for (const std::string& name : names) {
        if (name == "jsonrpc") {
            marked = true;
        } else if (whichType == NOTJSONRPC_TYPE) {
            if (name == "method") {
                whichType = REQUEST_TYPE;
            } else if (name == "result") {
                whichType = RESULT_TYPE;
            } else if (name == "error") {
                whichType = ERROR_TYPE;
            }
        }
    }
    if (!marked) whichType = NOTJSONRPC_TYPE;
    return marked;
}

// Method "get" with params ["a", 5] gives "get a 5"; without params the method stands alone.
std::string JSONToTarvinoxConverter::ConvertRequestToCommand(const JSONRPCRequest& request) {
    std::string line = request.Method();
    AppendWords(request.Params(), " ", line);
    return line;
}

// Result ["ok", 1] gives "@ok 1". An empty array gives an empty line, which ExtractMethods does
// not deliver.
std::string JSONToTarvinoxConverter::ConvertResponseToReply(const JSONRPCResponse& response) {
    std::string line;
    AppendWords(response.Result(), "@", line);
    return line;
}

// Message "Bad" with code 5 gives "@Error Bad 5"; an empty or absent part is left out together
// with its blank.
std::string JSONToTarvinoxConverter::ConvertResponseToError(const JSONRPCResponse& response) {
    std::string line = "@Error";
    const Json::Value& error = response.Error();
    const std::string message = error["message"].asString();
    if (!message.empty()) line += " " + message;
    const std::string code = error["code"].asString();
    if (!code.empty()) line += " " + code;
    return line;
}

}  // namespace Tarvinox
