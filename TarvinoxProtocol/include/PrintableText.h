#pragma once

#include <string>

#include "TarvinoxLog.h"

namespace Tarvinox {

/// A text a peer may have supplied, as a log line quotes it (TarvinoxLog::PeerText): a
/// short prefix with its length, control characters as "?".
inline std::string PrintableText(const char* text) {
    return TarvinoxLog::PeerText(text);
}

}  // namespace Tarvinox
