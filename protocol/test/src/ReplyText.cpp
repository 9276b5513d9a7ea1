/*
 * Takes reply texts apart: prefixes are tested and removed, and JSON members are read without an
 * exception reaching the caller when the model refuses a path.
 */
#include "ReplyText.h"

#include <cstring>
#include <exception>

#include "JsonModel.h"

namespace Tarvinox {

namespace {

const char* const kWhiteSpace = " \t\n\v\f\r";
const char* const kErrorMember = "/error";

}  // namespace

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

void RemovePrefix(std::string& text, size_t count) {
    text.erase(0, count);
    // With only white space left the search gives npos, and erase then clears the whole text.
    text.erase(0, text.find_first_not_of(kWhiteSpace));
}

std::string MemberText(const JsonModel& model, const std::string& path) {
    try {
        return model.get(path);
    } catch (const std::exception&) {
        return std::string();
    }
}

bool ReplyHoldsError(const std::string& parameters) {
    const JsonModel model(parameters);
    const Json::Value& error = model.valueForPath(kErrorMember);
    // A JSON null counts as no error, like the empty text; a number, an object or false counts as
    // one.
    if (error.isNull()) return false;
    return !(error.isString() && error.asString().empty());
}

}  // namespace Tarvinox
