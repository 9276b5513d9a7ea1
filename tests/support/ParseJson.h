#pragma once

// JSON texts written in tests, read as the configuration stack reads them (the JSON
// library's default reader settings). Header only; the test program links jsoncpp.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <json/json.h>

namespace zqtest {

/// The value of the JSON text `text`; a test failure, and null, when it does not parse.
inline Json::Value parseJson(const std::string& text) {
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        << errors << "\n" << text;
    return value;
}

}  // namespace zqtest
