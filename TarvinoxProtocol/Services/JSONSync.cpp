/*
 * Defines a message with the single parameter JSON, whose name table is static and so outlives the
 * messages using it.
 */
#include "JSONSync.h"

namespace Tarvinox {

namespace {

const char* const* JSONSyncParameterNames() {
    static const char* const parameterNames[] = {"JSON", nullptr};
    return parameterNames;
}

}  // namespace

JSONSync::JSONSync() : FixedOrderMessage(JSONSyncParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateJSONSync() {
    return new Tarvinox::JSONSync();
}
