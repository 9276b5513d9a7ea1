#pragma once

#include <string>

namespace Tarvinox {

/// True when `text` holds a NUL. A peer's path, name or alias goes on as a C text, which
/// would end at the NUL and name another, shorter one: such a text is refused, never cut.
inline bool HoldsNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

}  // namespace Tarvinox
