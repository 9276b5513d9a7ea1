/*
 * Lowers the definition before parsing and each path before handing it to JsonModel, so letter
 * case doesn't affect lookups.
 */
#include "JsonModelCaseInsensitive.h"

#include "ModelPath.h"
#include "ModelText.h"

namespace Tarvinox {

JsonModelCaseInsensitive::JsonModelCaseInsensitive(const std::string& definition) {
    std::string lowered = definition;
    // Must precede parsing, since names are stored as read; values are lowered too.
    ModelText::LowerAll(lowered);
    ParseInputDefinition(lowered);
}

std::string JsonModelCaseInsensitive::get(const std::string& path) const {
    return JsonModel::get(ModelPath::LowerCase(path));
}

bool JsonModelCaseInsensitive::tryGet(const std::string& path, std::string& out) const {
    return JsonModel::tryGet(ModelPath::LowerCase(path), out);
}

void JsonModelCaseInsensitive::set(const std::string& path, const std::string& value,
                                   const char* format, bool checkReadOnly) {
    // The value keeps its case; the callback gets the lowered path.
    JsonModel::set(ModelPath::LowerCase(path), value, format, checkReadOnly);
}

}  // namespace Tarvinox
