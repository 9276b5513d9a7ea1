#pragma once

// Files of the daemon's tests in the sandbox: the stored and factory documents, a document
// whose sinks are the installed test plug-in, and the record of the fake system commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <json/json.h>

#include "ConfigConstants.h"

namespace corvanetest {

/// The installed test plug-in (see config/sinks/base/tests/TestConfigSink.cpp).
inline const std::string kTestPlugin = ZQ_TEST_PLUGIN;
/// Where the fake reboot, systemctl, ... record their command lines.
inline const std::string kFakeCommands = "/run/fake-commands.log";

inline bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline void removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

inline Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        << errors << text;
    return value;
}

/// One sink entry of the test plug-in holding `data`.
inline Json::Value testSink(const Json::Value& data) {
    Json::Value entry;
    entry["filename"] = kTestPlugin;
    entry["type"] = "shared";
    entry["data"] = data;
    return entry;
}

/// A document with the sinks "test" ("value" `value`) and "other" ("value" "other"), both
/// the test plug-in.
inline Json::Value testDocument(const std::string& value = "old") {
    Json::Value document;
    document["version"] = "1.0";
    document["configManager"]["sinks"]["test"] = testSink(parse("{\"value\": \"" + value + "\"}"));
    document["configManager"]["sinks"]["other"] = testSink(parse(R"({"value": "other"})"));
    return document;
}

/// What the fake system commands recorded since the last clearFakeCommands().
inline std::string fakeCommands() {
    return readFile(kFakeCommands);
}

inline void clearFakeCommands() {
    writeFile(kFakeCommands, "");
    removeFile("/run/fake-fail/reboot");
}

/// Keeps the stored and the factory document of one test away from the next: both are
/// saved when it is made and put back when it goes.
class DocumentsGuard {
public:
    DocumentsGuard() {
        for (Saved& saved : _saved) {
            saved.existed = exists(saved.path);
            if (saved.existed) saved.content = readFile(saved.path);
        }
    }
    ~DocumentsGuard() {
        for (const Saved& saved : _saved) {
            if (saved.existed)
                writeFile(saved.path, saved.content);
            else
                removeFile(saved.path);
        }
    }
    DocumentsGuard(const DocumentsGuard&) = delete;
    DocumentsGuard& operator=(const DocumentsGuard&) = delete;

private:
    struct Saved {
        std::string path;
        bool existed = false;
        std::string content;
    };
    Saved _saved[2] = {{CURRENT_CONFIG_PATH, false, ""}, {DEFAULT_CONFIG_PATH, false, ""}};
};

}  // namespace corvanetest
