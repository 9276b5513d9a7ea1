/*
 * Holds the result, error and id of a response. Absent members read as null, so a missing result
 * or error fails its own convertibility check.
 */
#include "JSONRPCResponse.h"

#include "JsonText.h"

namespace Tarvinox {

JSONRPCResponse::JSONRPCResponse(const Json::Value& object)
    : _result(object["result"]), _error(object["error"]), _id(object["id"]) {}

bool JSONRPCResponse::IsConvertibleResult() const {
    return !_result.isNull() && JsonText::ElementsAreScalar(_result);
}

bool JSONRPCResponse::IsConvertibleError() const {
    return _error.isObject() && JsonText::IsScalar(_error["message"]) && JsonText::IsScalar(_error["code"]);
}

}  // namespace Tarvinox
