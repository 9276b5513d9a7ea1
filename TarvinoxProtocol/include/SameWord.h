#pragma once

#include <strings.h>

namespace Tarvinox {

/// True when `text` is `word`, case ignored; false for a null `text`.
inline bool SameWord(const char* text, const char* word) {
    return text != nullptr && strcasecmp(text, word) == 0;
}

}  // namespace Tarvinox
