#include "RemoveAlias.h"

namespace Tarvinox {

const char* const RemoveAlias::kAliasName = "AliasName";
const char* const RemoveAlias::kDefaultArgs = "DefaultArgs";

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {RemoveAlias::kAliasName, RemoveAlias::kDefaultArgs, nullptr};
    return parameterNames;
}

}  // namespace

RemoveAlias::RemoveAlias() : FixedOrderMessage(ParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRemoveAlias() {
    return new Tarvinox::RemoveAlias();
}
