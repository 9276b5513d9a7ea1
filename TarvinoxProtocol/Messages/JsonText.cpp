#include "JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>
#include <sstream>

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

std::string JsonText::Compact(const Json::Value& value) {
    std::ostringstream out;
    Writer().write(value, &out);
    return out.str();
}

bool JsonText::IsScalar(const Json::Value& value) {
    return !value.isArray() && !value.isObject();
}

}  // namespace Tarvinox
