/*
 * Keeps the registered command interfaces, keyed by what the key provider makes of name and
 * version, and for each connection the aliases that point at them. An alias is stored under its
 * lower-cased name, so lookups ignore case, while the spelling given is kept for listings.
 * Interfaces are held as plain pointers that removal does not delete, so an object must be removed
 * here before it is destroyed. Removing one also takes out the aliases that point at it on every
 * connection, so that none is left with a dead pointer.
 */
#include "CommandInterfaceModel.h"

#include <strings.h>

#include "LowerCase.h"
#include "ProtocolAssert.h"

namespace Tarvinox {

namespace {

const char* const kCommandInterfaceModelUnit = "TarvinoxProtocol/CommandInterfaceModel";

}  // namespace

// Static, so one provider serves all models: constructing another model replaces it for those that
// exist.
IInterfaceKeyProvider* CommandInterfaceModel::_keyProvider = nullptr;

CommandInterfaceModel::CommandInterfaceModel(IInterfaceKeyProvider* keyProvider) {
    _log = &g_Log;
    _keyProvider = keyProvider;
    PELSTROM_ASSERT(_keyProvider != nullptr, kCommandInterfaceModelUnit, "_keyProvider != NULL");
}

std::string CommandInterfaceModel::KeyOf(ICommandInterface* commandInterface) {
    return _keyProvider->Key(commandInterface->Name().c_str(), commandInterface->Version().c_str());
}

// Refuses an interface whose key is taken by one with another name. With the same name, case
// ignored, the new object takes the old one's place, and the old one's aliases are dropped, not
// moved over. That also happens when the same object is added again.
bool CommandInterfaceModel::AddInterface(ICommandInterface* commandInterface) {
    PELSTROM_ASSERT(commandInterface != nullptr, kCommandInterfaceModelUnit, "(commandInterface) != NULL");
    const std::string key = KeyOf(commandInterface);
    const auto present = _interfaces.find(key);
    if (present != _interfaces.end() &&
        strcasecmp(present->second->Name().c_str(), commandInterface->Name().c_str()) != 0) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError,
                                         "Command interface refused: its key names another interface",
                                         commandInterface->Name());
        return false;
    }
    RemoveInterface(commandInterface);
    _interfaces[key] = commandInterface;
    return true;
}

void CommandInterfaceModel::RemoveInterface(ICommandInterface* commandInterface) {
    PELSTROM_ASSERT(commandInterface != nullptr, kCommandInterfaceModelUnit, "(commandInterface) != NULL");
    const auto present = _interfaces.find(KeyOf(commandInterface));
    if (present == _interfaces.end()) return;
    // The key may belong to an interface of another name, which must then stay.
    if (strcasecmp(present->second->Name().c_str(), commandInterface->Name().c_str()) != 0) return;
    // The aliases of the object that leaves go with it, whichever object asked.
    ICommandInterface* removed = present->second;
    _interfaces.erase(present);
    RemoveAliasesForInterface(removed);
}

ICommandInterface* CommandInterfaceModel::LookupInterface(const char* name, const char* version) const {
    PELSTROM_ASSERT(name != nullptr, kCommandInterfaceModelUnit, "(name) != NULL");
    PELSTROM_ASSERT(version != nullptr, kCommandInterfaceModelUnit, "(version) != NULL");
    const std::string key = _keyProvider->Key(name, version);
    const auto found = _interfaces.find(key);
    if (found == _interfaces.end()) return nullptr;
    // Catches an interface whose name or version changed after it was added, which would leave it
    // filed under its old key.
    const std::string compareKey = KeyOf(found->second);
    PELSTROM_ASSERT(key == compareKey, kCommandInterfaceModelUnit, "key == compareKey");
    return found->second;
}

InterfaceAlias CommandInterfaceModel::LookupInterface(ConnectionHandle source, const char* alias) const {
    PELSTROM_ASSERT(alias != nullptr, kCommandInterfaceModelUnit, "(alias) != NULL");
    const auto container = _aliases.find(source);
    // A miss is an empty InterfaceAlias; callers test its Interface for null.
    if (container == _aliases.end()) return InterfaceAlias();
    const auto interfaceAlias = container->second.Aliases.find(LowerCase(alias));
    if (interfaceAlias == container->second.Aliases.end()) return InterfaceAlias();
    PELSTROM_ASSERT(strcasecmp(interfaceAlias->second.Alias.c_str(), alias) == 0, kCommandInterfaceModelUnit,
                    "!STRICMP(interfaceAlias->second.Alias.c_str(), alias)");
    return interfaceAlias->second;
}

bool CommandInterfaceModel::AddAlias(ConnectionHandle source, const char* alias, const char* defaultArgs,
                                     const char* interfaceName, const char* interfaceVersion) {
    PELSTROM_ASSERT(alias != nullptr, kCommandInterfaceModelUnit, "(alias) != NULL");
    PELSTROM_ASSERT(interfaceName != nullptr, kCommandInterfaceModelUnit, "(commandInterfaceName) != NULL");
    // Looked up first, so that an unknown interface leaves an existing alias of that name in
    // place.
    ICommandInterface* commandInterface = LookupInterface(interfaceName, interfaceVersion);
    if (commandInterface == nullptr) return false;
    ICommandInterface* removed = nullptr;
    RemoveAlias(source, alias, removed);
    // Taken after RemoveAlias, which erases the container along with its last alias and would
    // leave an earlier reference dangling.
    AliasContainer& container = _aliases[source];
    container.Source = source;
    container.Aliases[LowerCase(alias)] =
        InterfaceAlias{alias, defaultArgs != nullptr ? defaultArgs : "", commandInterface};
    return true;
}

// removed comes back null when the connection has no such alias, which is how the caller knows
// whether there is a word to release.
void CommandInterfaceModel::RemoveAlias(ConnectionHandle source, const char* alias, ICommandInterface*& removed) {
    removed = nullptr;
    PELSTROM_ASSERT(alias != nullptr, kCommandInterfaceModelUnit, "(alias) != NULL");
    const auto container = _aliases.find(source);
    if (container == _aliases.end()) return;
    const auto interfaceAlias = container->second.Aliases.find(LowerCase(alias));
    if (interfaceAlias == container->second.Aliases.end()) return;
    removed = interfaceAlias->second.Interface;
    container->second.Aliases.erase(interfaceAlias);
    if (container->second.Aliases.empty()) _aliases.erase(container);
}

void CommandInterfaceModel::RemoveAlias(ConnectionHandle source) {
    _aliases.erase(source);
}

void CommandInterfaceModel::RemoveAliasesForInterface(ICommandInterface* commandInterface) {
    for (auto container = _aliases.begin(); container != _aliases.end();) {
        RemoveAliasesForInterfaceContainer(commandInterface, &container->second);
        // Containers left empty are erased as well, so a connection without aliases has no entry.
        container = container->second.Aliases.empty() ? _aliases.erase(container) : std::next(container);
    }
}

void CommandInterfaceModel::RemoveAliasesForInterfaceContainer(ICommandInterface* commandInterface,
                                                               AliasContainer* container) {
    std::map<std::string, InterfaceAlias>& aliases = container->Aliases;
    for (auto alias = aliases.begin(); alias != aliases.end();) {
        // A null interface matches every alias and empties the container.
        const bool goes = commandInterface == nullptr || alias->second.Interface == commandInterface;
        alias = goes ? aliases.erase(alias) : std::next(alias);
    }
}

std::vector<ICommandInterface*> CommandInterfaceModel::GetInterfaceList() const {
    std::vector<ICommandInterface*> list;
    for (const auto& entry : _interfaces) list.push_back(entry.second);
    return list;
}

void CommandInterfaceModel::GetAliasesForConnection(ConnectionHandle source,
                                                    std::vector<BatchListAliasItem>& items) const {
    items.clear();
    const auto container = _aliases.find(source);
    if (container == _aliases.end()) return;
    for (const auto& entry : container->second.Aliases) {
        const InterfaceAlias& alias = entry.second;
        items.push_back(
            BatchListAliasItem{alias.Alias, alias.DefaultArgs, alias.Interface->Name(), alias.Interface->Version()});
    }
}

std::size_t CommandInterfaceModel::AliasCount(ConnectionHandle source) const {
    const auto container = _aliases.find(source);
    return container == _aliases.end() ? 0 : container->second.Aliases.size();
}

// Orders by the provider's key, not by the name itself, and ignores case.
bool CommandInterfaceModel::IsInterfaceFirst(ICommandInterface* a, ICommandInterface* b) {
    return strcasecmp(KeyOf(a).c_str(), KeyOf(b).c_str()) < 0;
}

}  // namespace Tarvinox
