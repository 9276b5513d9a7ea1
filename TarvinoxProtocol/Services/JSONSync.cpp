#include "JSONSync.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"JSON", nullptr};
    return parameterNames;
}

}  // namespace

JSONSync::JSONSync() : FixedOrderMessage(ParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateJSONSync() {
    return new Tarvinox::JSONSync();
}
