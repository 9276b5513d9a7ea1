#pragma once

#include <boost/uuid/uuid.hpp>

#include <string>

namespace Tarvinox {

/// Reads a GUID text: 32 hexadecimal digits in either case, optionally in one pair of
/// braces, with dashes after the 4th, 6th, 8th and 10th byte or with none at all
/// ("{01234567-89ab-cdef-0123-456789abcdef}", "0123456789ABCDEF0123456789ABCDEF").
/// Returns true and fills `out`; returns false and leaves `out` untouched for any other
/// text. Never throws.
bool ParseGuid(const std::string& text, boost::uuids::uuid& out);

}  // namespace Tarvinox
