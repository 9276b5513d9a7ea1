/*
 * Defines a message with six parameters, from Direction to Checksum; the names mix upper and lower
 * case and must be used as spelt.
 */
#include "ParameterSync.h"

namespace Tarvinox {

namespace {

const char* const* ParameterSyncParameterNames() {
    static const char* const parameterNames[] = {"Direction", "path", "State", "Length", "Blocksize", "Checksum", nullptr};
    return parameterNames;
}

}  // namespace

ParameterSync::ParameterSync() : FixedOrderMessage(ParameterSyncParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateParameterSync() {
    return new Tarvinox::ParameterSync();
}
