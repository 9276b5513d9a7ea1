#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <string>

#include "ConnectionHandle.h"
#include "IDiscoveryEvents.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

class IDiscoInfo;
class IDiscoveryService;
class Message;
class IStorage;
class ITarvinoxDriver;

/// The library's complete discovery hooks: connects to discovered devices of another
/// class when broadcast is wanted, answers probe, locate, identify, senddisco, getconfig
/// and setconfig requests from the device's own information and storage, and logs the
/// replies. The configuration values live under one storage folder. Nothing given is
/// owned; all of it must outlive the object. Called on the IO thread only.
class DiscoveryEvents : public IDiscoveryEvents, public TarvinoxLoggable {
public:
    /// The longest value a setconfig may write, in bytes.
    static constexpr std::size_t kMaxConfigValue = 255;

    /// `connection` and `duplicate` are normally kNoConnection; `driver` must not be null.
    DiscoveryEvents(TarvinoxLog* log, bool broadcast, ConnectionHandle connection, ConnectionHandle duplicate,
                    const std::string& folderPath, IDiscoInfo* discoInfo, IStorage* storage, ITarvinoxDriver* driver)
        : _connection(connection),
          _duplicateConnection(duplicate),
          _broadcast(broadcast),
          _folderPath(folderPath),
          _discoInfo(discoInfo),
          _storage(storage),
          _driver(driver) {
        _log = log;
    }
    virtual ~DiscoveryEvents() = default;

    /// False without broadcast and for a device of this device's own class (a missing
    /// class name counts as the own class).
    bool IsConnectionDesired(const char* className, const boost::uuids::uuid& guid,
                             const MessageSignalData& disco) override;
    void ConnectionStartedHook(const boost::uuids::uuid& guid, const Disco& disco, ConnectionHandle connection) override;
    /// The first connection made while none is current becomes current.
    void ConnectionMadeHook(ConnectionHandle connection) override;
    void ConnectionClosedHook(ConnectionHandle connection) override;
    void HelloRequestHook(MessageSignalData& data) override;
    /// Asks the sender for its facts with a disco request.
    void SendDiscoRequestHook(MessageSignalData& data) override;
    void HelloReplyHook(MessageSignalData& data) override;
    void ByeRequestHook(MessageSignalData& data) override;
    void ByeReplyHook(MessageSignalData& data) override;
    void ProbeRequestHook(MessageSignalData& data) override;
    void ProbeReplyHook(MessageSignalData& data) override;
    /// Answered when the request names this device's GUID (in any accepted form).
    void LocateRequestHook(MessageSignalData& data) override;
    void LocateReplyHook(MessageSignalData& data) override;
    /// Answered when the request names this device's GUID (in any accepted form).
    void IdentifyRequestHook(MessageSignalData& data) override;
    void IdentifyReplyHook(MessageSignalData& data) override;
    /// Answers with each configuration value the storage holds under the folder.
    void GetconfigRequestHook(MessageSignalData& data) override;
    void GetconfigReplyHook(MessageSignalData& data) override;
    /// Writes every value the request carries, or none when one of them is refused
    /// (unknown path, longer than kMaxConfigValue, control characters, or a write the
    /// storage refuses); answers "errno" "0" or "-1". Write-only parameters are written.
    void SetconfigRequestHook(MessageSignalData& data) override;
    void SetconfigReplyHook(MessageSignalData& data) override;

    ConnectionHandle Connection() const { return _connection; }
    ConnectionHandle DuplicateConnection() const { return _duplicateConnection; }

private:
    /// The discovery service, through the driver.
    IDiscoveryService& Service() const;
    /// The storage path of a configuration parameter under the folder.
    std::string PathOf(const std::string& name) const;
    /// The request's "guid" names this device.
    bool IsOwnGuid(const MessageSignalData& data) const;
    /// "0" when every value was written, else "-1" with nothing written.
    const char* WriteConfig(const Message& request);
    /// The value stored at `path`, to be put back should a later write be refused; false
    /// when the storage holds no parameter there. A write-only parameter counts: it is
    /// written, though never read.
    bool StoredValue(const std::string& path, std::string& value) const;

    ConnectionHandle _connection;
    ConnectionHandle _duplicateConnection;
    bool _broadcast;
    std::string _folderPath;
    IDiscoInfo* _discoInfo;
    IStorage* _storage;
    ITarvinoxDriver* _driver;
};

}  // namespace Tarvinox
