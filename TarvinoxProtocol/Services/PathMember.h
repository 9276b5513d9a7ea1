#pragma once

#include <json/value.h>

#include <cstring>
#include <string>

#include "JsonFields.h"

namespace Tarvinox {

/// The "path" member of a received file-transfer message: a non-empty JSON string without
/// NUL. A path cut short at a NUL would name another file, so such a path counts as none.
inline bool PathMember(const Json::Value& root, std::string& path) {
    return GetJsonString(root, "path", path) && !path.empty() && std::strlen(path.c_str()) == path.size();
}

}  // namespace Tarvinox
