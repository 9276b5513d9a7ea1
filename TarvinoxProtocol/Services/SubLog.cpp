/*
 * Defines a message with the parameters mark and priority, in that order, and a creator that
 * allocates it.
 */
#include "SubLog.h"

namespace Tarvinox {

namespace {

const char* const* SubLogParameterNames() {
    static const char* const parameterNames[] = {"mark", "priority", nullptr};
    return parameterNames;
}

}  // namespace

SubLog::SubLog() : FixedOrderMessage(SubLogParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSubLog() {
    return new Tarvinox::SubLog();
}
