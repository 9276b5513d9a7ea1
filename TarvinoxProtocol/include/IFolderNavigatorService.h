#pragma once

#include "ConnectionHandle.h"
#include "IServiceBase.h"

namespace Tarvinox {

/// The navigation words a program may send to a peer, straight to the transport (they do
/// not wait in the command queue). REQUIRES: path not null.
class IFolderNavigatorService : public IServiceBase {
public:
    /// Sends "cd".
    virtual void SendNavigateFolder(ConnectionHandle connection, const char* path) = 0;
    /// Sends "ls".
    virtual void SendListFolder(ConnectionHandle connection, const char* path) = 0;
    /// Sends "rls".
    virtual void SendRecurseFolder(ConnectionHandle connection, const char* path) = 0;

protected:
    ~IFolderNavigatorService() = default;
};

}  // namespace Tarvinox
