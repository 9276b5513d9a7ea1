#pragma once

#include <string>

#include "JsonModel.h"

namespace Tarvinox {

/// A JsonModel whose definition (names and values alike) and paths are lower-cased, so
/// that paths match however their letters are cased. Values written later keep their
/// letters.
class JsonModelCaseInsensitive : public JsonModel {
public:
    /// An empty model: a document read into it later with ParseInputDefinition is taken
    /// as it is, so its member names must be lower case already (ModelText::LowerNames).
    JsonModelCaseInsensitive() = default;
    explicit JsonModelCaseInsensitive(const std::string& definition);

    /// JsonModel::get of the lower-cased path.
    std::string get(const std::string& path) const override;
    /// JsonModel::tryGet of the lower-cased path.
    bool tryGet(const std::string& path, std::string& out) const override;
    /// JsonModel::set of the lower-cased path; observers hear the lower-cased path.
    void set(const std::string& path, const std::string& value, const char* format,
             bool checkReadOnly) override;
};

}  // namespace Tarvinox
