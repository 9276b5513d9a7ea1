#pragma once

#include <json/value.h>

#include <string>

#include "ConnectionHandle.h"

namespace Tarvinox {

class IJSONMessageInfo;
class IOstrelLibrary;
class IProtocol;
class JSONRPCRequest;
class JSONRPCResponse;

/// Turns the JSON-RPC 2.0 objects of one received text into protocol lines and feeds each
/// to the line protocol as if the peer had sent it: a request becomes a command line
/// ("method p1 p2"), a result a reply line ("@r1 r2"), an error "@Error message code".
/// Objects are found anywhere in the document, in document order. Made for one text; owns
/// nothing.
class JSONToTarvinoxConverter {
public:
    /// What an object is, by its member names.
    enum JSONRPC_TYPE { NOTJSONRPC_TYPE = 0, REQUEST_TYPE = 1, RESULT_TYPE = 2, ERROR_TYPE = 3 };

    /// `protocol` receives the lines, `transport` answers a text that is not JSON;
    /// `isReliable` goes with every line.
    JSONToTarvinoxConverter(IProtocol* protocol, IOstrelLibrary* transport, bool isReliable);

    /// Converts every JSON-RPC object of `text` and delivers its line, storing each
    /// object's id in `info` (may be null) first. A text that is not a JSON object or
    /// array is answered on `connection` with a JSON-RPC parse error (-32700) and
    /// delivers nothing.
    void ParseAndConvertJSONRPC(ConnectionHandle connection, const std::string& text, IJSONMessageInfo* info);
    /// Converts `value` when it is a JSON-RPC object; otherwise searches inside it.
    void ExtractMethods(ConnectionHandle connection, const Json::Value& value, IJSONMessageInfo* info);
    /// ExtractMethods on each element of an array, or each member value of an object in
    /// name order.
    void ExtractInner(ConnectionHandle connection, const Json::Value& value, IJSONMessageInfo* info);
    /// The line of one JSON-RPC object of the given kind, after storing its id; empty
    /// (and nothing stored) for an object that cannot be converted.
    std::string ConvertJSONRPC(ConnectionHandle connection, const Json::Value& object, JSONRPC_TYPE type,
                               IJSONMessageInfo* info);
    /// True when the names include "jsonrpc"; `whichType` is then the kind named by the
    /// first of "error", "method", "result" in the given order, or NOTJSONRPC_TYPE.
    static bool isJSONRPC(const Json::Value::Members& names, JSONRPC_TYPE& whichType);
    /// The method, then a blank and the text of each parameter. REQUIRES:
    /// request.IsConvertible().
    static std::string ConvertRequestToCommand(const JSONRPCRequest& request);
    /// "@" and the result elements' texts separated by blanks; empty for an empty or
    /// scalar result. REQUIRES: response.IsConvertibleResult().
    static std::string ConvertResponseToReply(const JSONRPCResponse& response);
    /// "@Error", then a blank and the error's message when it has one, then a blank and
    /// its code when it has one. REQUIRES: response.IsConvertibleError().
    static std::string ConvertResponseToError(const JSONRPCResponse& response);

private:
    IProtocol* _protocol;         ///< where converted lines go
    IOstrelLibrary* _transport;   ///< answers a text that is not JSON
    bool _isReliable;             ///< the connection's transport is TCP or TLS
};

}  // namespace Tarvinox
