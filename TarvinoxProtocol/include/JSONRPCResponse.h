#pragma once

#include <json/value.h>

namespace Tarvinox {

/// A read-only view of one JSON-RPC 2.0 response object, a result or an error.
class JSONRPCResponse {
public:
    /// `object` must be a JSON object.
    explicit JSONRPCResponse(const Json::Value& object);

    /// The "result" member; null when absent.
    const Json::Value& Result() const { return _result; }
    /// The "error" member; null when absent.
    const Json::Value& Error() const { return _error; }
    /// The "id" member; null when absent.
    const Json::Value& Id() const { return _id; }
    /// Whether a reply line can be made of the result: it is not null, and it has no
    /// element that is itself an array or object.
    bool IsConvertibleResult() const;
    /// Whether an error line can be made: the error is an object whose "message" and
    /// "code" are absent or have a text form.
    bool IsConvertibleError() const;

private:
    Json::Value _result;  ///< the "result" member
    Json::Value _error;   ///< the "error" member
    Json::Value _id;      ///< the "id" member
};

}  // namespace Tarvinox
