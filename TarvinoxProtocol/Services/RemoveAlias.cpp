/*
 * Defines a message with AliasName and DefaultArgs as parameters; both names are class constants,
 * so other code can use them without repeating the text.
 */
#include "RemoveAlias.h"

namespace Tarvinox {

const char* const RemoveAlias::kAliasName = "AliasName";
const char* const RemoveAlias::kDefaultArgs = "DefaultArgs";

namespace {

const char* const* RemoveAliasParameterNames() {
    static const char* const parameterNames[] = {RemoveAlias::kAliasName, RemoveAlias::kDefaultArgs, nullptr};
    return parameterNames;
}

}  // namespace

RemoveAlias::RemoveAlias() : FixedOrderMessage(RemoveAliasParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRemoveAlias() {
    return new Tarvinox::RemoveAlias();
}
