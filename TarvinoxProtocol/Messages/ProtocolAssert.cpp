/*
 * Prints a failed assertion's unit and text to stderr, then aborts, so it never returns.
 */
#include "ProtocolAssert.h"

#include <cstdio>
#include <cstdlib>

namespace Tarvinox {

void ProtocolAssertFailed(const char* unit, const char* text) {
    std::fprintf(stderr, "%s: assertion \"%s\" failed\n", unit, text);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Tarvinox
