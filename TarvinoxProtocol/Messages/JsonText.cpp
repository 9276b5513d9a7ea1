#include "JsonText.h"

#include <json/json_features.h>
#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>
#include <sstream>
#include <vector>

namespace Tarvinox {

namespace {

Json::CharReader& Reader() {
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder b;
        b["collectComments"] = false;
        return b;
    }();
    // A reader keeps state while it parses; one per thread.
    thread_local std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return *reader;
}

Json::StreamWriter& Writer() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["commentStyle"] = "None";
        return b;
    }();
    thread_local std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    return *writer;
}

}  // namespace

bool JsonText::Parse(const char* begin, const char* end, Json::Value& root, std::string& error) {
    try {
        std::string errors;
        if (Reader().parse(begin, end, &root, &errors)) return true;
        error = errors;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

bool JsonText::ParseDocument(const std::string& text, Json::Value& root, std::string& error) {
    Json::Reader reader(Json::Features::strictMode());
    try {
        if (reader.parse(text.data(), text.data() + text.size(), root, false)) return true;
        const std::vector<Json::Reader::StructuredError> errors = reader.getStructuredErrors();
        if (!errors.empty()) error = errors.front().message;
    } catch (const std::exception& e) {
        // Nesting beyond the reader's limit is thrown, not reported.
        error = e.what();
    }
    return false;
}

std::string JsonText::Compact(const Json::Value& value) {
    std::ostringstream out;
    Writer().write(value, &out);
    return out.str();
}

bool JsonText::IsScalar(const Json::Value& value) {
    return !value.isArray() && !value.isObject();
}

bool JsonText::ElementsAreScalar(const Json::Value& value) {
    if (IsScalar(value)) return true;
    for (const Json::Value& element : value) {
        if (!IsScalar(element)) return false;
    }
    return true;
}

}  // namespace Tarvinox
