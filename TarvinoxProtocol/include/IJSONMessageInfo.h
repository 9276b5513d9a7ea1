#pragma once

#include <json/value.h>

#include <string>

namespace Tarvinox {

/// A text block that carries a JSON-RPC document: whether it is being converted, and the
/// id of the request being converted, for its reply.
class IJSONMessageInfo {
public:
    virtual bool IsJSON() const = 0;
    virtual std::string GetJSONID() const = 0;
    virtual void SetJSONID(const Json::Value& id) = 0;

protected:
    ~IJSONMessageInfo() = default;
};

}  // namespace Tarvinox
