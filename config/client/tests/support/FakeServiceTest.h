#pragma once

// Fixture of the tests that talk to the fake daemon: a fresh fake per test, the process's
// bus client, and the requests and log lines of the test.

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeServiceControl.h"
#include "LogCapture.h"
#include "cmAPI.h"

namespace quessatest {

/// `text` parsed as JSON; a test failure (and null) when it is not JSON.
inline Json::Value parsed(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::istringstream stream(text);
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << text;
    return value;
}

/// JSON text written in one line, for readable comparisons.
inline std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

class FakeServiceTest : public ::testing::Test {
protected:
    explicit FakeServiceTest(std::vector<std::string> loggers) : log(std::move(loggers)) {}

    void SetUp() override {
        fake.reset(new FakeServiceControl());
        api = getCMApi();
        fake->clearRequests();
    }
    void TearDown() override { fake.reset(); }

    /// The change requests the fake received since the last clear, parsed.
    std::vector<Json::Value> changes() {
        std::vector<Json::Value> found;
        for (const Request& request : fake->requests("updateConfig")) {
            found.push_back(parsed(request.args[0]));
        }
        return found;
    }
    /// The one change request received since the last clear, in one line.
    std::string onlyChange() {
        const std::vector<Json::Value> found = changes();
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? std::string() : compact(found.back());
    }
    /// The exec requests received since the last clear, each as its three texts.
    std::vector<std::vector<std::string>> execs() {
        std::vector<std::vector<std::string>> found;
        for (const Request& request : fake->requests("exec")) found.push_back(request.args);
        return found;
    }

    LogCapture log;
    std::unique_ptr<FakeServiceControl> fake;
    cmAPI* api = nullptr;
};

}  // namespace quessatest
