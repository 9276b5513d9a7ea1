#include "SubLog.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"mark", "priority", nullptr};
    return parameterNames;
}

}  // namespace

SubLog::SubLog() : FixedOrderMessage(ParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSubLog() {
    return new Tarvinox::SubLog();
}
