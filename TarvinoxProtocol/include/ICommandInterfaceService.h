#pragma once

#include <map>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "IServiceBase.h"

namespace Tarvinox {

/// The command interface service as the program uses it: each operation sends one message
/// to the connection, as a command unless its name starts with Reply. The preset messages
/// are written under the word "exec".
class ICommandInterfaceService : public IServiceBase {
public:
    /// "AddAlias"; a null `defaultArgs` is left out, the other texts must not be null.
    virtual void SendAddAlias(ConnectionHandle connection, const char* interfaceName, const char* interfaceVersion,
                              const char* aliasName, const char* defaultArgs) = 0;
    virtual void SendRemoveAlias(ConnectionHandle connection, const char* aliasName) = 0;
    /// A call under the word `aliasName` (not null), the arguments as "p0", "p1", ...
    virtual void SendExecuteAlias(ConnectionHandle connection, const char* aliasName,
                                  const std::vector<std::string>& arguments) = 0;
    /// "list" with command "aliases".
    virtual void SendListAliases(ConnectionHandle connection) = 0;
    /// "list" with command "interfaces".
    virtual void SendListInterfaces(ConnectionHandle connection) = 0;
    /// "exec"; `command` must not be null, a null `path` is left out.
    virtual void SendExecCommand(ConnectionHandle connection, const char* path, const char* command,
                                 const std::vector<std::string>& arguments) = 0;
    virtual void SendExecCommand(ConnectionHandle connection, const char* path, const char* command,
                                 const std::map<std::string, std::string>& arguments) = 0;
    /// A store preset; the third text is not sent.
    virtual void SendStorePreset(ConnectionHandle connection, const char* path, const char* unused) = 0;
    virtual void ReplyStorePreset(ConnectionHandle connection, const char* path, const char* unused) = 0;
    virtual void SendRecallPreset(ConnectionHandle connection, const char* path) = 0;
    /// "cancelputfile" as a reply, with its "error" (left out when null).
    virtual void ReplyCancelPutfile(ConnectionHandle connection, const char* error) = 0;
    virtual void ReplyRecallPreset(ConnectionHandle connection, const char* path) = 0;
    virtual void SendClearPreset(ConnectionHandle connection, const char* path) = 0;
    virtual void ReplyClearPreset(ConnectionHandle connection, const char* path) = 0;

protected:
    ~ICommandInterfaceService() = default;
};

}  // namespace Tarvinox
