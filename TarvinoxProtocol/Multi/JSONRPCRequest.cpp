/*
 * Reads id, params and method from a JSON object; a method that is not scalar stays empty, which
 * makes the request inconvertible.
 */
#include "JSONRPCRequest.h"

#include "JsonText.h"

namespace Tarvinox {

JSONRPCRequest::JSONRPCRequest(const Json::Value& object) : _id(object["id"]), _params(object["params"]) {
    const Json::Value& method = object["method"];
    if (JsonText::IsScalar(method)) _method = method.asString();
}

bool JSONRPCRequest::IsConvertible() const {
    return !_method.empty() && JsonText::ElementsAreScalar(_params);
}

}  // namespace Tarvinox
