#pragma once

// Files of the daemon's tests in the sandbox: the stored and factory documents, a
// document whose sinks are the installed test plug-in, and the certificate store.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <json/json.h>

#include "ConfigConstants.h"
#include "ParseJson.h"
#include "Program.h"
#include "TestFiles.h"

namespace corvanetest {

/// The installed test plug-in (see config/sinks/base/tests/TestConfigSink.cpp).
inline const std::string kTestPlugin = ZQ_TEST_PLUGIN;

/// One sink entry of the test plug-in (or of `plugin`) holding `data`.
inline Json::Value testSink(const Json::Value& data, const std::string& plugin = kTestPlugin) {
    Json::Value entry;
    entry["filename"] = plugin;
    entry["type"] = "shared";
    entry["data"] = data;
    return entry;
}

/// A document with the sinks "test" ("value" `value`) and "other" ("value" "other"), both
/// the test plug-in, or "other" from `otherPlugin`.
inline Json::Value testDocument(const std::string& value = "old",
                                const std::string& otherPlugin = kTestPlugin) {
    Json::Value document;
    document["version"] = "1.0";
    document["configManager"]["sinks"]["test"] =
        testSink(zqtest::parseJson("{\"value\": \"" + value + "\"}"));
    document["configManager"]["sinks"]["other"] =
        testSink(zqtest::parseJson(R"({"value": "other"})"), otherPlugin);
    return document;
}

/// Keeps the stored and the factory document of one test away from the next: both are
/// saved when it is made and put back when it goes.
class DocumentsGuard {
public:
    DocumentsGuard() {
        for (Saved& saved : _saved) {
            saved.existed = zqtest::exists(saved.path);
            if (saved.existed) saved.content = zqtest::readFile(saved.path);
        }
    }
    ~DocumentsGuard() {
        for (const Saved& saved : _saved) {
            if (saved.existed)
                zqtest::writeFile(saved.path, saved.content);
            else
                zqtest::removeFile(saved.path);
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

/// The system's own certificates in the store: the distribution's, as the sandbox has them,
/// cut to a few, with their hash links made anew. Each pass of the certificate sink
/// rehashes the whole store: with the machine's whole store (hundreds), how long a reset
/// takes would be the machine's, not the device's.
inline void keepAFewSystemCertificates() {
    namespace fs = std::filesystem;
    int kept = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(CERTS_DIR)) {
        const std::string name = entry.path().filename().string();
        const bool certificate = entry.is_symlink() && name.size() > 4 &&
                                 name.substr(name.size() - 4) == ".pem";
        if (entry.is_directory() || (certificate && ++kept <= 4)) continue;
        fs::remove(entry.path());
    }
    ASSERT_GE(kept, 4) << "the sandbox's store holds the distribution's certificates";
    ASSERT_EQ(zqtest::runProgram({"/usr/bin/c_rehash", CERTS_DIR}).status, 0);
}

}  // namespace corvanetest
