#include "JsonModelCaseInsensitive.h"

#include "ModelPath.h"

namespace Tarvinox {

JsonModelCaseInsensitive::JsonModelCaseInsensitive(const std::string& definition) {
    ParseInputDefinition(ModelPath::LowerCase(definition));
}

std::string JsonModelCaseInsensitive::get(const std::string& path) const {
    return JsonModel::get(ModelPath::LowerCase(path));
}

void JsonModelCaseInsensitive::set(const std::string& path, const std::string& value,
                                   const char* format, bool checkReadOnly) {
    JsonModel::set(ModelPath::LowerCase(path), value, format, checkReadOnly);
}

}  // namespace Tarvinox
