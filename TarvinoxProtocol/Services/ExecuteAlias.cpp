/*
 * A message with no fixed parameters whose command name is chosen at run time.
 */
#include "ExecuteAlias.h"

#include "ProtocolAssert.h"

namespace Tarvinox {

namespace {

const char* const* ExecuteAliasParameterNames() {
    static const char* const parameterNames[] = {nullptr};
    return parameterNames;
}

}  // namespace

ExecuteAlias::ExecuteAlias() : VarArgsMessage(ExecuteAliasParameterNames()) {}

void ExecuteAlias::SetCommandName(const char* alias) {
    PELSTROM_ASSERT(alias != nullptr, "TarvinoxProtocol/ExecuteAlias", "alias != NULL");
    _commandName = alias;
}

const char* ExecuteAlias::CommandName() const {
    // With no alias set, or an empty one, the name is "Call".
    return _commandName.empty() ? "Call" : _commandName.c_str();
}

Message* ExecuteAlias::NewInstance() const {
    auto* call = new ExecuteAlias();
    // The new instance takes over the alias, without which it would answer to "Call"; parameter
    // values are not copied.
    call->_commandName = _commandName;
    return call;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateExecuteAlias() {
    return new Tarvinox::ExecuteAlias();
}
