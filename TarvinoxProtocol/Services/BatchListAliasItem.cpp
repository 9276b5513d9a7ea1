/*
 * Orders alias items by name without regard to case: "Get" and "GET" tie.
 */
#include "BatchListAliasItem.h"

#include <strings.h>

namespace Tarvinox {

bool IsAliasFirst(const BatchListAliasItem& a, const BatchListAliasItem& b) {
    return strcasecmp(a.Alias.c_str(), b.Alias.c_str()) < 0;
}

}  // namespace Tarvinox
