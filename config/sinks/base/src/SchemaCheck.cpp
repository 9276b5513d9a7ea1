#include "SchemaCheck.h"

#include <cstdio>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

namespace {

constexpr size_t kReadBufferSize = 4096;
constexpr size_t kUtf8Spare = 3;

// Both the schema file and the checked text are parsed without recursion, so a deeply
// nested text from a peer cannot exhaust the stack, and as strict UTF-8, as JSON demands:
// the locations of a violation are written from the text's member names, which must be
// whole characters.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

std::string uriFragment(const rapidjson::Pointer& pointer) {
    rapidjson::StringBuffer buffer;
    pointer.StringifyUriFragment(buffer);
    return buffer.GetString();
}

SchemaCheckResult parseFailure(SchemaCheckResult::Outcome outcome, rapidjson::ParseErrorCode code,
                               size_t offset) {
    SchemaCheckResult result;
    result.outcome = outcome;
    result.errorOffset = offset;
    result.parseError = rapidjson::GetParseError_En(code);
    return result;
}

}  // namespace

SchemaCheckResult SchemaCheck::check(const std::string& schemaPath, const char* text) {
    using Outcome = SchemaCheckResult::Outcome;

    FILE* file = std::fopen(schemaPath.c_str(), "r");
    if (!file) {
        SchemaCheckResult result;
        result.outcome = Outcome::SchemaMissing;
        return result;
    }
    char buffer[kReadBufferSize];
    rapidjson::FileReadStream stream(file, buffer, sizeof buffer);
    rapidjson::Document schemaJson;
    schemaJson.ParseStream<kParseFlags>(stream);
    std::fclose(file);
    if (schemaJson.HasParseError())
        return parseFailure(Outcome::SchemaNotJson, schemaJson.GetParseError(),
                            schemaJson.GetErrorOffset());

    rapidjson::SchemaDocument schema(schemaJson);
    rapidjson::SchemaValidator validator(schema);
    rapidjson::Reader reader;
    // RapidJSON 1.1.0's UTF-8 check reads up to three bytes past a character that the end
    // of the text cuts off: the copy it reads carries that many spare NULs.
    std::string padded(text ? text : "");
    padded.append(kUtf8Spare, '\0');
    rapidjson::StringStream input(padded.c_str());
    const rapidjson::ParseResult parsed = reader.Parse<kParseFlags>(input, validator);

    // The validator stops the reader at the first violation; the reader then reports a
    // handler termination, which is a verdict on the content, not bad JSON.
    if (parsed.IsError() && parsed.Code() != rapidjson::kParseErrorTermination)
        return parseFailure(Outcome::TextNotJson, parsed.Code(), parsed.Offset());
    if (validator.IsValid()) return SchemaCheckResult();

    SchemaCheckResult result;
    result.outcome = Outcome::Invalid;
    result.schemaLocation = uriFragment(validator.GetInvalidSchemaPointer());
    const char* keyword = validator.GetInvalidSchemaKeyword();
    result.keyword = keyword ? keyword : "";
    result.documentLocation = uriFragment(validator.GetInvalidDocumentPointer());
    return result;
}
