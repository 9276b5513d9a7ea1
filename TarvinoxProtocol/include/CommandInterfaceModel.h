#pragma once

#include <map>
#include <string>
#include <vector>

#include "AliasContainer.h"
#include "BatchListAliasItem.h"
#include "ConnectionHandle.h"
#include "ICommandInterface.h"
#include "IInterfaceKeyProvider.h"
#include "InterfaceAlias.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// The bookkeeping of the command interface: the program's interfaces, keyed by what the
/// key provider makes of their name and version, and per connection the aliases its peer
/// defined. Alias names are matched without regard to case. No protocol logic, no lock.
class CommandInterfaceModel : public TarvinoxLoggable {
public:
    /// `keyProvider` (not owned) must not be null; it becomes the provider of every model.
    explicit CommandInterfaceModel(IInterfaceKeyProvider* keyProvider);

    /// Registers an interface (not null, not owned) under its key. An interface of the
    /// same name (case ignored) under that key is replaced, and the aliases that called
    /// it go. One of another name under that key stays: the new one is refused with a log
    /// line and false.
    bool AddInterface(ICommandInterface* commandInterface);
    /// Unregisters the interface of the same name under this one's key, with every alias
    /// that called it. Nothing for an unknown key or another name there.
    void RemoveInterface(ICommandInterface* commandInterface);
    /// The interface registered under the key of the pair (neither null), or null.
    ICommandInterface* LookupInterface(const char* name, const char* version) const;
    /// A copy of the connection's alias `alias` (not null, case ignored), or the empty
    /// value.
    InterfaceAlias LookupInterface(ConnectionHandle source, const char* alias) const;
    /// Files an alias (`alias` and `interfaceName` not null; a null `defaultArgs` is "")
    /// for the connection, replacing one of the same name. False, with nothing changed,
    /// when no interface is registered under the key of name and version.
    bool AddAlias(ConnectionHandle source, const char* alias, const char* defaultArgs, const char* interfaceName,
                  const char* interfaceVersion);
    /// Removes the connection's alias `alias` (not null, case ignored); `removed` gets
    /// the interface it called, null when there was none.
    void RemoveAlias(ConnectionHandle source, const char* alias, ICommandInterface*& removed);
    /// Removes every alias of the connection.
    void RemoveAlias(ConnectionHandle source);
    /// Removes, on every connection, each alias that calls `commandInterface` (each alias
    /// when null), and the containers left empty.
    void RemoveAliasesForInterface(ICommandInterface* commandInterface);
    /// The same for one container, which stays even when empty.
    void RemoveAliasesForInterfaceContainer(ICommandInterface* commandInterface, AliasContainer* container);
    /// The registered interfaces in key order.
    std::vector<ICommandInterface*> GetInterfaceList() const;
    /// The connection's aliases in the order of their lower-cased names.
    void GetAliasesForConnection(ConnectionHandle source, std::vector<BatchListAliasItem>& items) const;
    /// How many aliases the connection holds.
    std::size_t AliasCount(ConnectionHandle source) const;
    /// True when a's key sorts before b's, case ignored.
    static bool IsInterfaceFirst(ICommandInterface* a, ICommandInterface* b);

private:
    /// The key of an interface's own name and version.
    static std::string KeyOf(ICommandInterface* commandInterface);

    std::map<std::string, ICommandInterface*> _interfaces;  ///< by key; not owned
    std::map<ConnectionHandle, AliasContainer> _aliases;    ///< only connections with an alias
    static IInterfaceKeyProvider* _keyProvider;             ///< the one given last; not owned
};

}  // namespace Tarvinox
