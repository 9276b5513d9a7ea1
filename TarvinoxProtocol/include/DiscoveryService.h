#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "DiscoveryConnections.h"
#include "GalveskServiceList.h"
#include "IDiscoveryService.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IOstrelSignals.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"
#include "Signal.h"
#include "TarvinoxLoggable.h"
#include "Timer.h"
#include "TimerEventSink.h"

namespace Tarvinox {

class IDiscoInfo;
class IDiscoveryEvents;
class IGUIDConnection;
class IOstrelLibrary;
class RunTarvinox;

/// Lets devices and controllers find each other: the periodic multicast disco, the
/// service-level discovery between servers, proxies and clients (hello, bye, probe), the
/// device list, requests to single devices by name (locate, identify, getconfig,
/// setconfig), and senddisco requests to one configured address beyond multicast reach.
/// The role: a proxy when the proxy flag is set, else a server when the server flag is
/// set, else a client. Runs on the IO thread; takes no lock.
class DiscoveryService : public IServiceBaseImpl<IDiscoveryService>,
                         public IGiveMessageMapToMessageReceiver,
                         public TimerEventSink,
                         public ISignalObserver<MessageSignalData>,
                         public ISignalObserver<IOstrelSignals::ConnectionResult>,
                         public TarvinoxLoggable {
public:
    /// The period of the disco timer.
    static constexpr int kDiscoTimerMS = 5000;
    static constexpr long kMinDiscoInterval = 20;
    static constexpr long kMaxDiscoInterval = 300;
    static constexpr uint16_t kDefaultReplyPort = 4197;
    /// Waits for a probe reply, in seconds.
    static constexpr time_t kProxyServicesResponseTimeout = 5;
    static constexpr time_t kNetworkProxyResponseTimeout = 5;
    static constexpr time_t kNetworkServicesResponseTimeout = 5;
    /// Probe intervals, in seconds; the network proxy one is also how long a proxy waits
    /// for another proxy before it becomes active.
    static constexpr time_t kProxyServicesProbeInterval = 30;
    static constexpr time_t kNetworkProxyProbeInterval = 30;
    static constexpr time_t kNetworkServicesProbeInterval = 30;

    /// `ostrel` (not owned) must not be null; `runtime` may be null (then the timers do
    /// nothing and commands go straight to the transport). Starts no timer.
    DiscoveryService(IOstrelLibrary* ostrel, RunTarvinox* runtime);
    virtual ~DiscoveryService();
    DiscoveryService(const DiscoveryService&) = delete;
    DiscoveryService& operator=(const DiscoveryService&) = delete;

    /// Keeps `info` and, when not null, `events` (neither owned); starts the disco timer.
    void Initialize(IDiscoveryEvents* events, IDiscoInfo* info);

    void SendDisco(ConnectionHandle connection, const std::vector<DISCO_PARAM>& params) override;
    void SendGoodbye(ConnectionHandle connection, GOODBYE_REASON reason) override;
    /// A goodbye written to the connection at once, past its command queue.
    void SendGoodbyeNow(ConnectionHandle connection, GOODBYE_REASON reason);
    bool IsServer() override { return _isServer && !_isProxy; }
    bool IsProxy() const { return _isProxy; }
    bool IsClient() const { return !_isServer && !_isProxy; }
    long SetDiscoInterval(long seconds) override;
    void SetIsServer(bool on) override;
    void SetIsProxy(bool on) override;
    uint16_t SetDiscoReplyPort(std::string& text) override;
    bool SetSendDiscoAddr(std::string& text) override;
    void SetSendDiscoAttempts(int attempts) override { _sendDiscoAttempts = attempts; }
    void SetSendDiscoInterval(int seconds) override { _sendDiscoInterval = seconds; }
    void StartDiscoTimer() override;
    void StopDiscoTimer() override;
    void StartSendDiscoTimer() override;
    void StopSendDiscoTimer() override;
    void SendHelloRequest() override;
    void SendSendDiscoRequest() override;
    void SendByeRequest() override;
    void SendProbeRequest(const boost::asio::ip::address& address, bool proxyProbe) override;
    void SendMulticastProbeRequest(bool proxyProbe) override;
    void SendLocateRequest(std::string& name) override;
    void SendIdentifyRequest(std::string& name) override;
    void SendGetconfigRequest2(std::string name) override;
    void SendGetconfigRequest(const boost::asio::ip::address& address) override;
    /// Refused, logged, for a device without a descriptor model.
    void SendSetconfigRequest(const std::string& name, std::string path) override;
    void SendProbeReply(MessageSignalData& data) override;
    void SendLocateReply(MessageSignalData& data) override;
    void SendIdentifyReply(MessageSignalData& data) override;
    void SendGetconfigReply(MessageSignalData& data, Getconfig& reply) override;
    void SendSetconfigReply(MessageSignalData& data, const char* errorNumber) override;

    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;
    /// Either timer fired: Tick with the current time.
    bool OnTimeout(const Timer& timer) override;
    /// The timers' work at `now` (seconds); `sendDiscoFired` when the send-disco timer
    /// fired: the send-disco request, then, while the disco timer runs, the sweep of the
    /// device list, the turns of the connections made for disco replies, service-level
    /// discovery and the periodic disco. Does nothing without a runtime; with discovery off
    /// it stops both timers.
    void Tick(time_t now, bool sendDiscoFired);
    /// A received discovery message, or a "discovered" listing: a message on a connection
    /// made for a disco reply is its peer's answer; a datagram this device sent itself is
    /// ignored; a disco request from the send-disco address stops send-disco; a disco reply
    /// with a GUID refreshes the device list and may connect to the device (it waits its
    /// turn, DiscoveryConnections); everything else goes to HandleMessage.
    void SignalRaised(MessageSignalData& data) override;
    /// A connection came up or went: logged, and told to the hooks. A connection made for a
    /// disco reply that came up is asked a disco at once, so that a device answers soon.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;
    /// The word dispatch by transport and role: bookkeeping, then the word's hook.
    void HandleMessage(MessageSignalData& data);
    /// The "discovered" reply: one endpoint record per listed device.
    void SendDiscovered(ConnectionHandle connection);

    /// Advances the service-level discovery by one step at `now`; true when a message is
    /// to be sent (SendServiceLevelDiscoveryMessage).
    bool SetServiceLevelDiscoveryState(time_t now);
    /// Sends the first wanted message and clears its wish.
    void SendServiceLevelDiscoveryMessage(time_t now);
    /// The periodic multicast disco asking for everything.
    void SendDiscoCommand(time_t now);

    /// The connections disco replies made this device open, for inspection.
    const DiscoveryConnections& MadeConnections() const { return _madeConnections; }

    Signal<MessageSignalData>& DiscoSignal() { return _discoSignal; }
    Signal<MessageSignalData>& GoodbyeSignal() { return _goodbyeSignal; }
    Signal<MessageSignalData>& HelloSignal() { return _helloSignal; }
    Signal<MessageSignalData>& ByeSignal() { return _byeSignal; }
    Signal<MessageSignalData>& SendDiscoSignal() { return _sendDiscoSignal; }
    Signal<MessageSignalData>& ProbeSignal() { return _probeSignal; }
    Signal<MessageSignalData>& LocateSignal() { return _locateSignal; }
    Signal<MessageSignalData>& IdentifySignal() { return _identifySignal; }
    Signal<MessageSignalData>& GetconfigSignal() { return _getconfigSignal; }
    Signal<MessageSignalData>& SetconfigSignal() { return _setconfigSignal; }

    std::vector<GalveskList>& GetDeviceList() { return _deviceList.Records(); }
    DeviceList& Devices() { return _deviceList; }
    GalveskServiceList& GetServiceList() { return _serviceList; }
    IDiscoveryEvents* Events() const { return _events; }
    IDiscoInfo* Info() const { return _info; }

    // Settings and timers, for inspection.
    uint16_t ReplyPort() const { return _replyPort; }
    long DiscoInterval() const { return _discoInterval; }
    const boost::asio::ip::address& SendDiscoAddress() const { return _sendDiscoAddress; }
    /// Null until started, and after a stop.
    const Timer* DiscoTimer() const { return _discoTimer.get(); }
    const Timer* SendDiscoTimer() const { return _sendDiscoTimer.get(); }
    /// Senddisco requests sent since the send-disco timer last started.
    int SendDiscoCount() const { return _sendDiscoCount; }

private:
    /// A datagram from this device's own endpoint (IsOwnEndpoint).
    bool IsOwnDatagram(const MessageSignalData& data) const;
    /// Step 1 of a received message: a disco request from the send-disco address.
    void StopSendDiscoFrom(MessageSignalData& data);
    /// A disco reply carrying "guid". Over UDP it counts only when its "ip" is empty or
    /// names its sender: no other host refreshes a record or points a connection.
    void TakeDiscoReply(MessageSignalData& data);
    /// The address a message came from: a datagram's sender, a connection's peer (unknown
    /// without a runtime: the unspecified address).
    boost::asio::ip::address Describer(const MessageSignalData& data) const;
    /// A probe reply from a proxy or a server.
    void TakeProbeReply(MessageSignalData& data);
    /// A datagram's word, by role.
    void HandleDatagram(MessageSignalData& data, const std::string& word);
    void AttachSignals();
    void DetachSignals();
    /// The bytes of `message` as a multicast on the discovery port.
    void Multicast(const Message& message);
    /// The bytes of `message` as one datagram to `address` on the discovery port.
    void SendTo(const Message& message, bool isCommand, const boost::asio::ip::address& address);
    /// SendTo in answer to a datagram from `address`: within the budget of answers to
    /// datagrams (IOstrelLibrary::TakeAnswer), else dropped.
    void Answer(const Message& message, bool isCommand, const boost::asio::ip::address& address);
    /// Lets the connections made for disco replies take their turns at `now`.
    void ServeConnections(DiscoveryConnections::Clock::time_point now);
    /// Through the runtime's command queue, else straight to the transport.
    void SendCommand(ConnectionHandle connection, const Message& message);
    /// The first record whose friendly name is `name`; null when none.
    GalveskList* FindDevice(const std::string& name);
    /// FindDevice with an address; null, logged, when there is none or it has no address.
    GalveskList* FindAddressedDevice(const std::string& name);
    /// Logs a line of the discovery, at detail level unless told otherwise.
    void Say(const char* text, unsigned level = TarvinoxLog::kDetail);
    /// Fills a locate or identify request from the record of `name`; null, logged, when
    /// there is none.
    GalveskList* FillFromDevice(const std::string& name, Message& message);
    /// A locate or identify reply echoing the request's "guid", "mac" and "name".
    void EchoReply(MessageSignalData& data, Message& reply);

    IOstrelLibrary* _ostrel;
    RunTarvinox* _runtime;
    IDiscoveryEvents* _events;
    IDiscoInfo* _info = nullptr;
    GalveskServiceList _serviceList;
    DeviceList _deviceList;
    DiscoveryConnections _madeConnections;  ///< those disco replies made this device open

    uint16_t _replyPort = kDefaultReplyPort;
    long _discoInterval = kMinDiscoInterval;
    boost::asio::ip::address _sendDiscoAddress;
    int _sendDiscoAttempts = 0;
    int _sendDiscoInterval = 0;
    int _sendDiscoCount = 0;
    bool _isServer = false;
    bool _isProxy = false;

    // Service-level discovery.
    boost::asio::ip::address _proxyAddress;
    bool _proxyActive = false;
    bool _haveProxy = false;
    bool _waitingForProxyServices = false;
    bool _waitingForNetworkServices = false;
    bool _waitingForNetworkProxy = false;
    bool _wantsHello = false;
    bool _wantsProbeProxyServices = false;
    bool _wantsProbeNetworkServices = false;
    bool _wantsProbeNetworkProxy = false;
    time_t _lastDisco = 0;
    time_t _lastHello = 0;
    time_t _lastProxyServicesProbe = 0;
    time_t _lastNetworkServicesProbe = 0;
    time_t _lastNetworkProxyProbe = 0;

    std::shared_ptr<Timer> _discoTimer;
    std::shared_ptr<Timer> _sendDiscoTimer;

    Signal<MessageSignalData> _discoSignal;
    Signal<MessageSignalData> _goodbyeSignal;
    Signal<MessageSignalData> _helloSignal;
    Signal<MessageSignalData> _byeSignal;
    Signal<MessageSignalData> _sendDiscoSignal;
    Signal<MessageSignalData> _probeSignal;
    Signal<MessageSignalData> _locateSignal;
    Signal<MessageSignalData> _identifySignal;
    Signal<MessageSignalData> _getconfigSignal;
    Signal<MessageSignalData> _setconfigSignal;
    std::vector<boost::signals2::connection> _connections;  ///< of this service's observers
    boost::signals2::connection _connectionResultConnection;
};

}  // namespace Tarvinox
