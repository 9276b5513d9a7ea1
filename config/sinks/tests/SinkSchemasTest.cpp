// Every sink's schema bounds what a change may store: each list has a maxItems and each
// text a maxLength, so no accepted change can grow the stored document without end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <json/json.h>

#include "ParseJson.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

bool hasType(const Json::Value& node, const std::string& type) {
    const Json::Value& declared = node["type"];
    if (declared.isString()) return declared.asString() == type;
    if (!declared.isArray()) return false;
    for (const Json::Value& one : declared)
        if (one.isString() && one.asString() == type) return true;
    return false;
}

// The JSON pointers of the string schemas without maxLength and the array schemas without
// maxItems under `node`.
void unbounded(const Json::Value& node, const std::string& at, std::vector<std::string>& found) {
    if (node.isObject()) {
        if (hasType(node, "string") && !node.isMember("maxLength")) found.push_back(at);
        if (hasType(node, "array") && !node.isMember("maxItems")) found.push_back(at);
        for (const std::string& name : node.getMemberNames())
            unbounded(node[name], at + "/" + name, found);
    } else if (node.isArray()) {
        for (Json::ArrayIndex i = 0; i < node.size(); ++i)
            unbounded(node[i], at + "/" + std::to_string(i), found);
    }
}

TEST(SinkSchemas, EveryListAndEveryTextIsBounded) {
    std::vector<std::string> schemas;
    for (const fs::directory_entry& folder : fs::directory_iterator(ZQ_SINKS_DIR)) {
        if (!folder.is_directory()) continue;
        for (const fs::directory_entry& file : fs::directory_iterator(folder.path())) {
            const std::string name = file.path().filename().string();
            if (name.size() > 11 && name.compare(name.size() - 11, 11, "Schema.json") == 0)
                schemas.push_back(file.path().string());
        }
    }
    EXPECT_EQ(schemas.size(), 7u);  // one per sink
    for (const std::string& schema : schemas) {
        SCOPED_TRACE(schema);
        std::vector<std::string> found;
        unbounded(zqtest::parseJson(zqtest::readFile(schema)), "#", found);
        EXPECT_EQ(found, std::vector<std::string>{});
    }
}

}  // namespace
