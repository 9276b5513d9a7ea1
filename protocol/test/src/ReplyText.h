#pragma once

#include <cstddef>
#include <string>

namespace Tarvinox {

class JsonModel;

/// True when `text` begins with the bytes of `prefix`, compared with case.
bool StartsWith(const std::string& text, const char* prefix);

/// Removes the first `count` bytes of `text` and the white space after them.
void RemovePrefix(std::string& text, size_t count);

/// The text of the member at `path` as JsonModel::get reads it, or the empty text when the
/// model refuses the path (missing, or neither a text nor an integer).
std::string MemberText(const JsonModel& model, const std::string& path);

/// True when the JSON parameters of a reply carry a member "error" that is anything but
/// the empty text.
bool ReplyHoldsError(const std::string& parameters);

}  // namespace Tarvinox
