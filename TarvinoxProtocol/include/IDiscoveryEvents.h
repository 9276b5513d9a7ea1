#pragma once

#include <boost/uuid/uuid.hpp>

#include "ConnectionHandle.h"

namespace Tarvinox {

class Disco;
class MessageSignalData;

/// What a program decides and learns during discovery. Discovery calls every operation on
/// the IO thread. Only IsConnectionDesired changes what discovery does; every other
/// hook's effect is what the hook itself sends, stores or logs. Never deleted through
/// this interface.
class IDiscoveryEvents {
public:
    /// True when discovery is to open a connection to the device that sent `disco`.
    virtual bool IsConnectionDesired(const char* className, const boost::uuids::uuid& guid,
                                     const MessageSignalData& disco) = 0;
    virtual void ConnectionStartedHook(const boost::uuids::uuid& guid, const Disco& disco,
                                       ConnectionHandle connection) = 0;
    virtual void ConnectionMadeHook(ConnectionHandle connection) = 0;
    virtual void ConnectionClosedHook(ConnectionHandle connection) = 0;
    virtual void HelloRequestHook(MessageSignalData& data) = 0;
    virtual void SendDiscoRequestHook(MessageSignalData& data) = 0;
    virtual void HelloReplyHook(MessageSignalData& data) = 0;
    virtual void ByeRequestHook(MessageSignalData& data) = 0;
    virtual void ByeReplyHook(MessageSignalData& data) = 0;
    virtual void ProbeRequestHook(MessageSignalData& data) = 0;
    virtual void ProbeReplyHook(MessageSignalData& data) = 0;
    virtual void LocateRequestHook(MessageSignalData& data) = 0;
    virtual void LocateReplyHook(MessageSignalData& data) = 0;
    virtual void IdentifyRequestHook(MessageSignalData& data) = 0;
    virtual void IdentifyReplyHook(MessageSignalData& data) = 0;
    virtual void GetconfigRequestHook(MessageSignalData& data) = 0;
    virtual void GetconfigReplyHook(MessageSignalData& data) = 0;
    virtual void SetconfigRequestHook(MessageSignalData& data) = 0;
    virtual void SetconfigReplyHook(MessageSignalData& data) = 0;

protected:
    ~IDiscoveryEvents() = default;
};

}  // namespace Tarvinox
