#pragma once

#include <json/value.h>

#include <string>

namespace Tarvinox {

/// A read-only view of one JSON-RPC 2.0 request (or notification) object.
class JSONRPCRequest {
public:
    /// `object` must be a JSON object. A method without a text form reads as empty.
    explicit JSONRPCRequest(const Json::Value& object);

    const std::string& Method() const { return _method; }
    /// The "id" member; null when absent (a notification).
    const Json::Value& Id() const { return _id; }
    /// The "params" member; null when absent.
    const Json::Value& Params() const { return _params; }
    /// Whether a command line can be made of it: a non-empty method, and parameters
    /// that each have a text form (an array or object of scalars, or anything else, which
    /// carries no words).
    bool IsConvertible() const;

private:
    std::string _method;  ///< the "method" member as text
    Json::Value _id;      ///< the "id" member
    Json::Value _params;  ///< the "params" member
};

}  // namespace Tarvinox
