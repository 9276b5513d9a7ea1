#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "IServiceBase.h"

namespace Tarvinox {

class Getconfig;
class MessageSignalData;

/// The discovery service as the driver hands it out. Its enumerations choose what a disco
/// request asks for and why a connection is left. Every operation runs on the IO thread.
class IDiscoveryService : public IServiceBase {
public:
    /// The parameter a disco request asks for (see Disco::ParameterFor). The values the
    /// protocol never assigned, and every value above DISCO_GUID, ask for nothing.
    enum DISCO_PARAM {
        DISCO_OSTRELVERSION = 0,
        DISCO_NOT_ASSIGNED_1 = 1,
        DISCO_IP = 2,
        DISCO_PORT = 3,
        DISCO_NAME = 4,
        DISCO_PATH = 5,
        DISCO_MAC = 6,
        DISCO_CLASSNAME = 7,
        DISCO_NOT_ASSIGNED_8 = 8,
        DISCO_SUBNETMASK = 9,
        DISCO_GATEWAY = 10,
        DISCO_DHCP = 11,
        DISCO_DEVICESTATE = 12,
        DISCO_GUID = 13,
    };

    /// The "reason" of a goodbye (see Goodbye::SetReason); GOODBYE_NO_REASON sends none.
    enum GOODBYE_REASON {
        GOODBYE_NO_REASON = 0,
        GOODBYE_KEEPALIVETIMEOUT = 1,
        GOODBYE_REBOOTING = 2,
        GOODBYE_BUSY = 3,
        GOODBYE_SHUTDOWN = 4,
    };

    /// A disco request for the parameters `params` select, in their order, through the
    /// connection's command queue; elements that select nothing are skipped.
    virtual void SendDisco(ConnectionHandle connection, const std::vector<DISCO_PARAM>& params) = 0;
    /// A goodbye with `reason`, through the connection's command queue.
    virtual void SendGoodbye(ConnectionHandle connection, GOODBYE_REASON reason) = 0;
    /// The server flag is set and the proxy flag is not.
    virtual bool IsServer() = 0;
    /// Stores `seconds` clamped to 20..300; returns the value it replaces.
    virtual long SetDiscoInterval(long seconds) = 0;
    virtual void SetIsServer(bool on) = 0;
    virtual void SetIsProxy(bool on) = 0;
    /// Reads `text` as C does (decimal, "0x" hexadecimal, leading "0" octal), keeps the
    /// low 16 bits, stores 4197 for 0; returns the stored port.
    virtual uint16_t SetDiscoReplyPort(std::string& text) = 0;
    /// Stores an IPv6 (with an optional "%scope") or IPv4 address; false, logged, with the
    /// previous address kept, for anything else.
    virtual bool SetSendDiscoAddr(std::string& text) = 0;
    virtual void SetSendDiscoAttempts(int attempts) = 0;
    /// Takes effect at the next start of the send-disco timer.
    virtual void SetSendDiscoInterval(int seconds) = 0;
    /// Starts the disco timer (5 s) unless it runs.
    virtual void StartDiscoTimer() = 0;
    virtual void StopDiscoTimer() = 0;
    /// Starts the send-disco timer, with its counter at 0, when an address is set, the
    /// interval is at least 1 s and at least one attempt is asked for; unless it runs.
    virtual void StartSendDiscoTimer() = 0;
    virtual void StopSendDiscoTimer() = 0;
    virtual void SendHelloRequest() = 0;
    virtual void SendSendDiscoRequest() = 0;
    virtual void SendByeRequest() = 0;
    virtual void SendProbeRequest(const boost::asio::ip::address& address, bool proxyProbe) = 0;
    virtual void SendMulticastProbeRequest(bool proxyProbe) = 0;
    /// Multicast locate of the first listed device of that friendly name.
    virtual void SendLocateRequest(std::string& name) = 0;
    /// Identify to the first listed device of that friendly name.
    virtual void SendIdentifyRequest(std::string& name) = 0;
    /// Getconfig to the first listed device of that friendly name.
    virtual void SendGetconfigRequest2(std::string name) = 0;
    virtual void SendGetconfigRequest(const boost::asio::ip::address& address) = 0;
    /// Setconfig, filled from the device's descriptor model under `path`, to the first
    /// listed device of that friendly name.
    virtual void SendSetconfigRequest(const std::string& name, std::string path) = 0;
    /// The replies go to the requester's address on the discovery port. Any host may send a
    /// datagram from any address, so answers to datagrams are held to a budget
    /// (IOstrelLibrary::TakeAnswer): beyond it they are dropped.
    virtual void SendProbeReply(MessageSignalData& data) = 0;
    virtual void SendLocateReply(MessageSignalData& data) = 0;
    virtual void SendIdentifyReply(MessageSignalData& data) = 0;
    virtual void SendGetconfigReply(MessageSignalData& data, Getconfig& reply) = 0;
    virtual void SendSetconfigReply(MessageSignalData& data, const char* errorNumber) = 0;

protected:
    ~IDiscoveryService() = default;
};

}  // namespace Tarvinox
