/*
 * Finds devices and services on the network and opens connections to the devices that the event
 * sink wants. Initialize starts a timer whose ticks multicast disco requests, age the device list,
 * retry connections and step the probe and hello states of a proxy, server or client. Received
 * messages arrive through signals: disco replies feed the device list and the connection queue,
 * while other words go through HandleMessage to the list and the event hooks. Both paths share the
 * timestamps and waiting flags, so a probe reply ends a wait that the tick would otherwise time
 * out. Timers and signals hold this object as a subscriber and are released in the destructor.
 */
#include "DiscoveryService.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <exception>

#include "Bye.h"
#include "Disco.h"
#include "DiscoveryBytes.h"
#include "EmptyNetworkEventsImpl.h"
#include "Getconfig.h"
#include "Goodbye.h"
#include "Hello.h"
#include "IDiscoInfo.h"
#include "IOstrelLibrary.h"
#include "IDiscoveryEvents.h"
#include "Identify.h"
#include "ListCommandDiscovered.h"
#include "Locate.h"
#include "MacAddress.h"
#include "LowerCase.h"
#include "MessageSignalFactory.h"
#include "OwnEndpoint.h"
#include "ParseGuid.h"
#include "PrintableText.h"
#include "Probe.h"
#include "RunTarvinox.h"
#include "SendDiscoMsg.h"
#include "Setconfig.h"
#include "ShortParameter.h"

namespace Tarvinox {

namespace {

/// More than `limit` seconds have passed since `then`.
bool MoreThanSince(time_t now, time_t then, time_t limit) {
    // The limit itself does not count: with `then` 100 and a limit of 10, 110 gives false and 111
    // gives true. A `then` of 0 reads as long ago, and one that lies ahead of `now`, after the
    // clock was set back, gives false.
    return then < now && now - then > limit;
}

/// Whether the address text `ip` is the address of `sender`.
bool NamesSender(const char* ip, const boost::asio::ip::udp::endpoint& sender) {
    boost::system::error_code error;
    // The overload with an error code does not throw, so text that is no numeric address simply
    // gives false. The comparison covers the address alone: a reply may come from any port.
    const boost::asio::ip::address address = boost::asio::ip::make_address(ip, error);
    return !error && address == sender.address();
}

/// A probe for every service, or only for a proxy.
class ProbeRequest : public Probe {
public:
    explicit ProbeRequest(bool proxyProbe) { SetParameter("service", proxyProbe ? "disc.proxy" : "all"); }
};

/// A goodbye giving `reason`.
class GoodbyeFor : public Goodbye {
public:
    explicit GoodbyeFor(DiscoveryService::GOODBYE_REASON reason) { SetReason(reason); }
};

}  // namespace

// The event pointer starts at the dummy sink, so hooks can be called without a null check even
// before Initialize. The unspecified senddisco address means that no target has been set yet.
DiscoveryService::DiscoveryService(IOstrelLibrary* ostrel, RunTarvinox* runtime)
    : _ostrel(ostrel), _runtime(runtime), _events(&_dummySink), _sendDiscoAddress(boost::asio::ip::address_v4::any()) {
    // Each entry ties a command word to a member signal and to the function that creates its
    // message. The map receives the addresses of these members, so this object has to stay where
    // it is while the map is in use.
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("disco", &_discoSignal, CreateDisco, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("goodbye", &_goodbyeSignal, CreateGoodbye, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("hello", &_helloSignal, CreateHello, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("bye", &_byeSignal, CreateBye, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("senddisco", &_sendDiscoSignal, CreateSendDisco, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("probe", &_probeSignal, CreateProbe, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("locate", &_locateSignal, CreateLocate, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("identify", &_identifySignal, CreateIdentify, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("getconfig", &_getconfigSignal, CreateGetconfig, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("setconfig", &_setconfigSignal, CreateSetconfig, nullptr));
    AttachSignals();
}

// Both timers are subscribed to this object, so they are cancelled before the signals are cut and
// the members go away.
DiscoveryService::~DiscoveryService() {
    StopDiscoTimer();
    StopSendDiscoTimer();
    DetachSignals();
}

void DiscoveryService::AttachSignals() {
    // This class observes two kinds of signal. The typed base pointer selects the observer of
    // messages, and the cast further down selects the observer of connection results.
    ISignalObserver<MessageSignalData>* self = this;
    for (Signal<MessageSignalData>* signal :
         {&_discoSignal, &_goodbyeSignal, &_helloSignal, &_byeSignal, &_sendDiscoSignal, &_probeSignal, &_locateSignal,
          &_identifySignal, &_getconfigSignal, &_setconfigSignal}) {
        _connections.push_back(signal->Connect(self));
    }
    // This signal belongs to the library object and not to this class, so its connection is kept
    // apart from `_connections` and is later cut through the library.
    _connectionResultConnection = _ostrel->ConnectionResultSignal().Connect(
        static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
}

void DiscoveryService::DetachSignals() {
    for (boost::signals2::connection& connection : _connections) connection.disconnect();
    _connections.clear();
    _ostrel->ConnectionResultSignal().Disconnect(_connectionResultConnection);
}

// A null `events` keeps the sink already in place. `info` may be null: then the own reply port
// setting is used and no reply is recognised by GUID as our own. The timer starts last, so a tick
// finds both pointers set.
void DiscoveryService::Initialize(IDiscoveryEvents* events, IDiscoInfo* info) {
    _info = info;
    if (events != nullptr) _events = events;
    StartDiscoTimer();
}

void DiscoveryService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    GiveEntriesTo(receiver);
}

// Settings.

long DiscoveryService::SetDiscoInterval(long seconds) {
    const long previous = _discoInterval;
    // A value outside the range is moved to the nearest bound, not refused. The caller cannot see
    // this from the result, which is the interval that applied before the call.
    _discoInterval = std::min(std::max(seconds, kMinDiscoInterval), kMaxDiscoInterval);
    // Devices answer every periodic disco: a record missing three answers has gone stale.
    _deviceList.SetStaleSeconds(3 * _discoInterval);
    return previous;
}

// A real change clears the hello time, which makes the next tick of a server announce itself.
// Setting the same value again returns early, so that it causes no extra hello.
void DiscoveryService::SetIsServer(bool on) {
    if (on == _isServer) return;
    _isServer = on;
    _lastHello = 0;
}

void DiscoveryService::SetIsProxy(bool on) {
    if (on == _isProxy) return;
    _isProxy = on;
    // A new proxy does not call itself active until its wait for another proxy's answer has run
    // out, see SetServiceLevelDiscoveryState.
    _proxyActive = false;
    _lastHello = 0;
}

uint16_t DiscoveryService::SetDiscoReplyPort(std::string& text) {
    // Base 0 accepts decimal and hexadecimal text: "8080" and "0x1F90" give the same port. Only
    // the low 16 bits are kept, so 70000 becomes 4464. Text without a number gives 0, which
    // selects the default port.
    const auto port = static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 0) & 0xFFFFu);
    _replyPort = port == 0 ? kDefaultReplyPort : port;
    return _replyPort;
}

bool DiscoveryService::SetSendDiscoAddr(std::string& text) {
    boost::system::error_code error;
    boost::asio::ip::address address = boost::asio::ip::make_address_v6(text, error);
    if (error) {
        error.clear();
        address = boost::asio::ip::make_address_v4(text, error);
    }
    if (error) {
        TarvinoxLog::ErrorWithArg(_log, "TQ7050E Error while setting senddisco address", error.message());
        return false;
    }
    _sendDiscoAddress = address;
    return true;
}

// Timers and the tick.

void DiscoveryService::StartDiscoTimer() {
    // The timer is created and subscribed once, so repeated calls do not add a second
    // subscription, and a timer that is already running is left alone.
    if (!_discoTimer) {
        _discoTimer = std::make_shared<Timer>(_ostrel->GetIOService());
        _discoTimer->Subscribe(this);
    }
    _discoTimer->StartIfIdle(kDiscoTimerMS);
}

void DiscoveryService::StopDiscoTimer() {
    if (!_discoTimer) return;
    _discoTimer->Cancel();
    // The empty pointer is also a state: Tick reads it as discovery being stopped and skips the
    // periodic work.
    _discoTimer.reset();
}

void DiscoveryService::StartSendDiscoTimer() {
    // An unset address, no interval or no attempt starts nothing: a 0 ms timer would spin.
    if (_sendDiscoAddress.is_unspecified() || _sendDiscoInterval < 1 || _sendDiscoAttempts < 1) return;
    // A running timer keeps its count of attempts. Only a fresh start sets the count back to zero
    // and grants the full number again.
    if (_sendDiscoTimer && _sendDiscoTimer->IsRunning()) return;
    if (!_sendDiscoTimer) {
        _sendDiscoTimer = std::make_shared<Timer>(_ostrel->GetIOService());
        _sendDiscoTimer->Subscribe(this);
    }
    _sendDiscoCount = 0;
    // The product is formed in 64 bits and capped at the largest int: 2147483 seconds still fit as
    // milliseconds, while 2147484 would overflow and are cut to the cap.
    _sendDiscoTimer->Start(static_cast<int>(std::min<long long>(1000LL * _sendDiscoInterval, INT_MAX)));
}

void DiscoveryService::StopSendDiscoTimer() {
    if (!_sendDiscoTimer) return;
    _sendDiscoTimer->Cancel();
    _sendDiscoTimer.reset();
}

bool DiscoveryService::OnTimeout(const Timer& timer) {
    // Both timers report here, and the address tells them apart. When there is no senddisco timer
    // the pointer is null and matches no timer, so the call counts as an ordinary tick.
    Tick(time(nullptr), &timer == _sendDiscoTimer.get());
    return true;
}

void DiscoveryService::Tick(time_t now, bool sendDiscoFired) {
    if (_runtime == nullptr) return;
    // Switching discovery off takes effect at the next tick. Both timers are dropped then, so
    // switching it on again is not enough: StartDiscoTimer has to run once more.
    if (!_runtime->IsDiscoveryOn()) {
        StopDiscoTimer();
        StopSendDiscoTimer();
        return;
    }
    // With three attempts, requests go out at counts 0, 1 and 2; the count then reaches 3 and the
    // timer is stopped. The check of the pointer covers a timer that was stopped before this tick
    // was handled.
    if (sendDiscoFired && _sendDiscoTimer && _sendDiscoCount < _sendDiscoAttempts) {
        SendSendDiscoRequest();
        // The last attempt ends the timer: it would only tick for nothing.
        if (++_sendDiscoCount >= _sendDiscoAttempts) StopSendDiscoTimer();
    }
    // A senddisco tick may arrive while the periodic timer is stopped, and then it does nothing
    // more. Otherwise it runs the work below too, where timestamps keep probes and discos from
    // going out early.
    if (!_discoTimer) return;
    _deviceList.Sweep(now);
    // Connections are timed by their own clock, while the discovery intervals use wall-clock
    // seconds; the two kinds of time must not be mixed.
    ServeConnections(DiscoveryConnections::Clock::now());
    if (SetServiceLevelDiscoveryState(now)) SendServiceLevelDiscoveryMessage(now);
    // Here the interval itself is enough: with a last disco at 100 and an interval of 30, the next
    // goes out at 130. The first test holds the disco back when the clock was set to an earlier
    // time.
    if (_lastDisco < now && now - _lastDisco >= _discoInterval) SendDiscoCommand(now);
}

void DiscoveryService::SendDiscoCommand(time_t now) {
    Disco disco;
    // The name table ends with a null pointer. A request asks for a field by giving its name as
    // its own value; `replyport` is left out because it carries a real port, set below.
    for (const char* const* name = Disco::parameterNames; *name != nullptr; ++name) {
        if (std::string(*name) != "replyport") disco.SetParameter(*name, *name);
    }
    const std::string replyPort = _info != nullptr ? _info->ReplyPort() : std::to_string(_replyPort);
    disco.SetParameter("replyport", replyPort.c_str());
    Multicast(disco);
    _lastDisco = now;
}

// Decides the next step without sending. It returns true just when it has set one of the `_wants`
// flags, which SendServiceLevelDiscoveryMessage then acts on and clears. The proxy role is tested
// before the server role, and a host with neither follows the client steps.
bool DiscoveryService::SetServiceLevelDiscoveryState(time_t now) {
    if (IsProxy()) {
        // Zero means that no probe has gone out yet. A proxy first asks whether the network
        // already has another one, before it says hello.
        if (_lastNetworkProxyProbe == 0) {
            _wantsProbeNetworkProxy = true;
            Say("TQ2200I Proxy wants to probe network for proxy");
            return true;
        }
        if (_waitingForNetworkProxy) {
            // Silence for the whole interval means that no other proxy answered, so this one
            // becomes active. The hello is not sent in this tick: clearing its time makes the next
            // tick send it, now marked as coming from a proxy. An answer in the meantime ends the
            // wait in TakeProbeReply and leaves the proxy inactive.
            if (MoreThanSince(now, _lastNetworkProxyProbe, kNetworkProxyProbeInterval)) {
                _waitingForNetworkProxy = false;
                _lastHello = 0;
                _proxyActive = true;
                Say("TQ2200I Proxy wants to be active. Last hello send-time reset.");
            }
            return false;
        }
        if (_lastHello != 0) return false;
        _wantsHello = true;
        Say("TQ2200I Proxy wants to send hello");
        return true;
    }
    if (IsServer()) {
        // A server repeats its hello only after its service list has changed. With a hello at 100,
        // a list updated at 100 or before stays quiet, and one updated at 105 causes a new hello.
        if (_lastHello != 0 && _lastHello >= _serviceList.GetLastUpdateTime()) return false;
        _wantsHello = true;
        Say("TQ2200I Server wants to send hello");
        return true;
    }
    // A client has one question open at a time. While it waits for an answer it starts no other
    // probe, and the tick that ends a wait by timeout also returns without sending; the next tick
    // chooses again.
    if (_waitingForProxyServices) {
        if (MoreThanSince(now, _lastProxyServicesProbe, kProxyServicesResponseTimeout)) {
            _waitingForProxyServices = false;
            // A known proxy that does not answer in time is given up, which lets the client go
            // back to searching the network.
            _haveProxy = false;
            Say("TQ2200I Client no longer waiting for proxy service response");
        }
        return false;
    }
    if (_waitingForNetworkServices) {
        if (MoreThanSince(now, _lastNetworkServicesProbe, kNetworkServicesResponseTimeout)) {
            _waitingForNetworkServices = false;
            Say("TQ2200I Client no longer waiting for network service response");
        }
        return false;
    }
    if (_waitingForNetworkProxy) {
        if (MoreThanSince(now, _lastNetworkProxyProbe, kNetworkProxyResponseTimeout)) {
            _waitingForNetworkProxy = false;
            Say("TQ2200I Client no longer waiting for network proxy response");
        }
        return false;
    }
    if (_haveProxy) {
        // As long as a proxy is known, the client asks only that proxy for services and leaves the
        // network alone.
        if (!MoreThanSince(now, _lastProxyServicesProbe, kProxyServicesProbeInterval)) return false;
        _wantsProbeProxyServices = true;
        Say("TQ2200I Client wants to probe proxy for services");
        return true;
    }
    // The search for a proxy comes before the search for services. When both are due, the services
    // probe has to wait until the proxy probe was answered or timed out.
    if (MoreThanSince(now, _lastNetworkProxyProbe, kNetworkProxyProbeInterval)) {
        _wantsProbeNetworkProxy = true;
        Say("TQ2200I Client wants to probe network for proxy");
        return true;
    }
    if (!MoreThanSince(now, _lastNetworkServicesProbe, kNetworkServicesProbeInterval)) return false;
    _wantsProbeNetworkServices = true;
    Say("TQ2200I Client wants to probe network for services");
    return true;
}

void DiscoveryService::SendServiceLevelDiscoveryMessage(time_t now) {
    // At most one message goes out per call. Each probe stores its send time and sets its waiting
    // flag, the two values from which the next ticks measure the timeout.
    if (_wantsProbeNetworkProxy) {
        Say("TQ2200I Probing the network for a proxy", TarvinoxLog::kDetail);
        SendMulticastProbeRequest(true);
        _lastNetworkProxyProbe = now;
        _wantsProbeNetworkProxy = false;
        _waitingForNetworkProxy = true;
        Say("TQ2200I Waiting for network proxy response", TarvinoxLog::kDebug);
    } else if (_wantsProbeNetworkServices) {
        Say("TQ2200I Probing the network for services", TarvinoxLog::kDetail);
        SendMulticastProbeRequest(false);
        _lastNetworkServicesProbe = now;
        _wantsProbeNetworkServices = false;
        _waitingForNetworkServices = true;
        Say("TQ2200I Waiting for network services response", TarvinoxLog::kDebug);
    } else if (_wantsProbeProxyServices) {
        Say("TQ2200I Probing the proxy for services", TarvinoxLog::kDetail);
        // The address is the one TakeProbeReply saved from the proxy's own answer. If it is
        // unspecified, SendTo only logs a warning; the wait then runs out and the proxy is given
        // up.
        SendProbeRequest(_proxyAddress, false);
        _lastProxyServicesProbe = now;
        _wantsProbeProxyServices = false;
        _waitingForProxyServices = true;
        Say("TQ2200I Waiting for proxy services response", TarvinoxLog::kDebug);
    } else if (_wantsHello) {
        SendHelloRequest();
        // SendHelloRequest has already stored the current time. The tick's own time replaces it,
        // so that the hello is dated like the probes.
        _lastHello = now;
        _wantsHello = false;
    }
}

// Received messages.

void DiscoveryService::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    // Whatever arrives on a connection proves that the other side is alive, even a message without
    // a command, so this comes before the checks that return.
    if (data.IsReliableTransport()) _madeConnections.Answered(data.Source());
    if (message == nullptr || IsOwnDatagram(data)) return;
    StopSendDiscoFrom(data);
    // Disco replies are caught here because HandleMessage has no case for that word: a disco reply
    // without a GUID passes on to it and is ignored.
    if (message->GetIsReply() && LowerCase(message->CommandName()) == "disco" &&
        message->GetParameter("guid") != nullptr) {
        TakeDiscoReply(data);
        return;
    }
    HandleMessage(data);
}

bool DiscoveryService::IsOwnDatagram(const MessageSignalData& data) const {
    // A host hears its own broadcasts: a proxy would take its own probe reply for another
    // proxy's, and list itself from its own hello.
    return !data.IsReliableTransport() && IsOwnEndpoint(_ostrel->GetEndpoint(), data.Sender());
}

void DiscoveryService::StopSendDiscoFrom(MessageSignalData& data) {
    const Message* message = data.Command();
    // A disco request from the configured address shows that this host has begun to send discos,
    // which is what senddisco asks for. Replies, other words, other hosts and messages over a
    // connection do not end the attempts. The port is not compared.
    if (_sendDiscoAddress.is_unspecified() || message->GetIsReply() || data.IsReliableTransport() ||
        LowerCase(message->CommandName()) != "disco" || data.Sender().address() != _sendDiscoAddress) {
        return;
    }
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "Stop sending SENDDISCO to ",
                                     _sendDiscoAddress.to_string());
    StopSendDiscoTimer();
}

// The caller has checked that a `guid` parameter is present. The steps go from identity to address
// to record to connection, and a reply refused at an early step leaves the later ones untouched.
void DiscoveryService::TakeDiscoReply(MessageSignalData& data) {
    const Message& reply = *data.Command();
    boost::uuids::uuid guid, own;
    if (!ParseGuid(reply.GetParameter("guid"), guid)) {
        // A GUID that does not read names no device: the reply is ignored.
        TarvinoxLog::ErrorWithArg(_log, "TQD900E Boost::uuid exception", std::string("invalid uuid string"));
        return;
    }
    // A reply carrying our own GUID is our own answer and is not listed. If our own GUID cannot be
    // read, this is logged and the reply is still taken, since it cannot be compared.
    if (_info != nullptr) {
        if (!ParseGuid(_info->GUID(), own)) {
            TarvinoxLog::ErrorWithArg(_log, "TQD900E Boost::uuid exception", std::string("invalid uuid string"));
        } else if (own == guid) {
            return;
        }
    }
    // An over-long address reads as none: nothing of it is kept, and nothing is connected.
    const char* ip = ShortParameter(reply, "ip");
    // An empty address counts as a missing one. Such a reply can still update the device list, but
    // it is not connected.
    const bool hasAddress = ip != nullptr && *ip != '\0';
    if (hasAddress && !data.IsReliableTransport() && !NamesSender(ip, data.Sender())) {
        // Over UDP any host may send a reply: it may only speak for the device that sent
        // it, neither rewrite another device's record nor point a connection elsewhere.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                         "Disco reply names an address other than its sender", PrintableText(ip));
        return;
    }
    // The record is updated before the sink is asked, so a device that nobody wants to connect to
    // still shows up in the list.
    _deviceList.TakeDiscoReply(reply, Describer(data), time(nullptr));
    if (!_events->IsConnectionDesired(reply.GetParameter("classname"), guid, data)) return;
    if (!hasAddress) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "Cannot connect IP Null");
        return;
    }
    if (_runtime == nullptr) return;
    DiscoveryConnections::Endpoint endpoint;
    boost::system::error_code unreadable;
    endpoint.address = boost::asio::ip::make_address(ip, unreadable);
    // Over UDP, NamesSender has already refused text that is no numeric address, so this case
    // concerns replies that came over a connection.
    if (unreadable) {
        // The transport connects to numeric addresses only.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                         "Disco reply not connected: not a numeric address", PrintableText(ip));
        return;
    }
    endpoint.guid = guid;
    endpoint.port = RunTarvinox::PeerPort(ShortParameter(reply, "port"));
    const char* dhcp = reply.GetParameter("dhcp");
    // Only the word itself, in upper or lower case, switches this on. A missing parameter or
    // another text means a fixed address.
    endpoint.dhcp = dhcp != nullptr && LowerCase(dhcp) == "dhcp";
    // A mask or gateway is a short text: a longer one reads as none, and is not kept.
    const auto shortText = [&reply](const char* name) {
        const char* text = ShortParameter(reply, name);
        return text != nullptr ? std::string(text) : std::string();
    };
    endpoint.subnetMask = shortText("subnetmask");
    endpoint.gateway = shortText("gateway");
    const auto now = DiscoveryConnections::Clock::now();
    // The endpoint is queued and the queue is served at once with the same time, so the offer need
    // not wait for the next tick.
    _madeConnections.Offer(endpoint, now);
    ServeConnections(now);
}

// Gives the address of the host a message came from. A datagram carries it as its sender, while
// for a connection it is looked up by handle. Without a runtime the result is the unspecified
// address.
boost::asio::ip::address DiscoveryService::Describer(const MessageSignalData& data) const {
    if (!data.IsReliableTransport()) return data.Sender().address();
    if (_runtime == nullptr) return boost::asio::ip::address();
    return _runtime->GetConnectionByHandle(data.Source()).Connection.remoteInfo.GetIPAddress();
}

void DiscoveryService::ServeConnections(DiscoveryConnections::Clock::time_point now) {
    if (_runtime == nullptr) return;
    // The two callbacks leave the timing and choice of connections to `_madeConnections`, while
    // the actual opening and closing stays here. Opening hands back the new handle, by which later
    // answers and connection results are matched.
    const auto open = [this](const DiscoveryConnections::Endpoint& endpoint) {
        const std::string ip = endpoint.address.to_string();
        const std::string port = std::to_string(endpoint.port);
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "TQ7940I MakeConnection IP Address", ip);
        return _runtime->MakeNewConnection(endpoint.guid, endpoint.dhcp, ip.c_str(), port.c_str(),
                                           endpoint.subnetMask.c_str(), endpoint.gateway.c_str());
    };
    const auto close = [this](ConnectionHandle connection) { _ostrel->Disconnect(connection); };
    _madeConnections.Serve(now, open, close);
}

void DiscoveryService::HandleMessage(MessageSignalData& data) {
    const Message& message = *data.Command();
    const std::string word = LowerCase(message.CommandName());
    // Over a connection only goodbye and discovered have an effect here; other words end at the
    // return below. The words for hello, probe and configuration are handled only as datagrams.
    if (data.IsReliableTransport()) {
        if (word == "goodbye") {
            // A relayed goodbye ends the route, not the connection it came on.
            if (message.GetMessageForwardInfo() == nullptr) {
                _ostrel->Disconnect(data.Source());
            } else if (_runtime != nullptr) {
                _runtime->EraseForwardInfo(data);
            }
        } else if (word == "discovered") {
            SendDiscovered(data.Source());
        }
        return;
    }
    // Answers go to the sender's address, so a datagram without one is dropped before any state
    // changes.
    if (data.Sender().address().is_unspecified()) return;
    HandleDatagram(data, word);
}

// The role decides who hears what: probe, locate and configuration requests are kept from clients.
// Where the device list or the waiting flags change, they do so before the hook runs, so a hook
// sees the new state. Apart from the probe after a hello, no answer is sent from here; a sink can
// use the Send...Reply methods.
void DiscoveryService::HandleDatagram(MessageSignalData& data, const std::string& word) {
    const bool reply = data.Command()->GetIsReply();
    const boost::asio::ip::udp::endpoint& sender = data.Sender();
    if (word == "hello") {
        if (reply) {
            _events->HelloReplyHook(data);
            return;
        }
        if (IsProxy()) {
            Say("TQD200I received HELLO request");
            _deviceList.TakeHello(*data.Command(), sender, time(nullptr));
            // The probe's answer confirms the record; it goes where the hello came from.
            Say("TQ2400I sending PROBE request");
            // This probe is caused by a datagram from outside, so it goes through Answer and its
            // limit per address instead of SendTo.
            Answer(ProbeRequest(false), true, sender.address());
        }
        _events->HelloRequestHook(data);
    } else if (word == "bye") {
        if (reply) {
            _events->ByeReplyHook(data);
            return;
        }
        if (IsProxy()) {
            Say("TQ2400I received BYE request");
            _deviceList.TakeBye(sender);
        }
        _events->ByeRequestHook(data);
    } else if (word == "senddisco") {
        _events->SendDiscoRequestHook(data);
    } else if (word == "probe") {
        if (!reply) {
            if (!IsClient()) _events->ProbeRequestHook(data);
            return;
        }
        // A server does not use probe replies for its own state, but the hook still receives them.
        if (!IsServer()) TakeProbeReply(data);
        _events->ProbeReplyHook(data);
    } else if (word == "locate") {
        if (!reply) {
            if (!IsClient()) _events->LocateRequestHook(data);
            return;
        }
        if (IsClient()) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I received LOCATE reply");
            _deviceList.TakeLocateReply(sender);
        }
        _events->LocateReplyHook(data);
    } else if (word == "identify") {
        // For this word and the two configuration words below, a request reaching a client and a
        // reply reaching a host that is none are both dropped without a hook.
        if (!reply && !IsClient()) _events->IdentifyRequestHook(data);
        if (reply && IsClient()) _events->IdentifyReplyHook(data);
    } else if (word == "getconfig") {
        if (!reply && !IsClient()) _events->GetconfigRequestHook(data);
        if (reply && IsClient()) _events->GetconfigReplyHook(data);
    } else if (word == "setconfig") {
        if (!reply && !IsClient()) _events->SetconfigRequestHook(data);
        if (reply && IsClient()) _events->SetconfigReplyHook(data);
    }
}

void DiscoveryService::TakeProbeReply(MessageSignalData& data) {
    Say("TQ2400I received PROBE reply");
    const char* proxy = data.Command()->GetParameter("proxy");
    // The comparison is exact: "True" or a missing parameter makes the reply count as one from a
    // server.
    if (proxy != nullptr && std::string(proxy) == "true") {
        Say("TQ2400I PROBE reply is from a proxy", TarvinoxLog::kTrace);
        _waitingForNetworkProxy = false;
        Say("TQ2400I No longer waiting for network proxy reply", TarvinoxLog::kDebug);
        // A proxy that hears another one steps back: its next hello no longer carries the proxy
        // mark. For a client this flag has no effect on its steps.
        _proxyActive = false;
        if (!IsProxy()) {
            // The proxy answers a probe for services as it answers every probe: the
            // client's wait for that answer ends here, and the proxy is kept.
            if (_waitingForProxyServices) {
                _waitingForProxyServices = false;
                Say("TQ2400I No longer waiting for proxy services reply", TarvinoxLog::kDebug);
            }
            _haveProxy = true;
            Say("TQ2400I Have-proxy set to true", TarvinoxLog::kDebug);
            // If several proxies answer, the latest one replaces the earlier address, and the next
            // services probe goes there.
            _proxyAddress = data.Sender().address();
            Say("TQ2400I Proxy address saved", TarvinoxLog::kTrace);
        }
    } else {
        Say("TQ2400I PROBE reply is from a server", TarvinoxLog::kTrace);
        _waitingForNetworkServices = false;
        Say("TQ2400I No longer waiting for network services reply", TarvinoxLog::kDebug);
    }
    _deviceList.TakeProbeReply(*data.Command(), data.Sender(), time(nullptr));
}

void DiscoveryService::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    const NetworkInfo& remote = result.remoteInfo;
    const std::string address = remote.GetIPAddressStr();
    const std::string endpoint =
        (remote.GetIPAddress().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(remote._port);
    // An IPv6 scope is an interface name, which may hold any byte: the line stays printable.
    const std::string peer = PrintableText(endpoint.c_str());
    // Both outcomes are reported, so that the queue can also note a closed or failed connection.
    // This happens before the hooks, which therefore run after the queue has been updated.
    const bool made =
        _madeConnections.Reported(result.connection, result.isConnected, DiscoveryConnections::Clock::now());
    if (result.isConnected) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "TQ7345I TCP socket connection to", peer);
        // The stay-alive's question, asked at once: a device answers it at once, an endpoint
        // that does not gives way to a reply waiting its turn.
        if (made) SendDisco(result.connection, {DISCO_CLASSNAME, DISCO_IP});
        _events->ConnectionMadeHook(result.connection);
    } else {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "TQ7346I TCP socket connection closed to", peer);
        _events->ConnectionClosedHook(result.connection);
    }
}

void DiscoveryService::SendDiscovered(ConnectionHandle connection) {
    ListCommandDiscovered reply;
    // Each record gives one endpoint, in list order. With an empty list the reply still goes out,
    // just without endpoints.
    for (const GalveskList& record : _deviceList.Records()) {
        reply._endpoints.push_back({
            MessageParameter("ip", record.GetIPAddressStr()),
            MessageParameter("port", record._portText),
            MessageParameter("subnetmask", record._subnetMaskText),
            MessageParameter("gateway", record._gatewayText),
            MessageParameter("dhcp", std::string(record._dhcpEnabled ? "dhcp" : "static")),
            MessageParameter("guid", record._guidText),
            MessageParameter("name", record._name),
            MessageParameter("mac", FormatMac(record._macAddress, ':', true, false)),
        });
    }
    // The false flag marks the bytes as a reply; requests are built with true.
    _ostrel->SendDataToPeer(connection, DiscoveryBytes(reply, false));
}

// Sending.

void DiscoveryService::Say(const char* text, unsigned level) {
    TarvinoxLog::WriteAtLevel(_log, level, text);
}

void DiscoveryService::Multicast(const Message& message) {
    _ostrel->SendMulticastMessage(DiscoveryBytes(message, true), 0);
}

void DiscoveryService::SendTo(const Message& message, bool isCommand, const boost::asio::ip::address& address) {
    // Senders may pass on a device or proxy address without testing it first: a missing one ends
    // here with a warning and nothing is sent.
    if (address.is_unspecified()) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "Discovery: no address to send to",
                                         std::string(message.CommandName()));
        return;
    }
    _ostrel->SendFrame(DiscoveryBytes(message, isCommand), address, 0);
}

// Used for datagrams that react to a received one. The transport is asked first whether this
// address may get that many more bytes; if not, the answer is dropped silently. Messages that this
// host starts itself use SendTo, without that limit.
void DiscoveryService::Answer(const Message& message, bool isCommand, const boost::asio::ip::address& address) {
    if (address.is_unspecified()) {
        SendTo(message, isCommand, address);
        return;
    }
    // The bytes are built once, so the size charged is exactly the size sent.
    const std::vector<uint8_t> bytes = DiscoveryBytes(message, isCommand);
    if (_ostrel->TakeAnswer(address, bytes.size())) _ostrel->SendFrame(bytes, address, 0);
}

void DiscoveryService::SendCommand(ConnectionHandle connection, const Message& message) {
    // On a datagram handle the command answers the datagram being dispatched, within the
    // budget of such answers (outside a dispatch the transport drops it).
    const std::vector<uint8_t> bytes = DiscoveryBytes(message, true);
    // Without a runtime the command goes straight to the transport.
    if (_runtime != nullptr) {
        _runtime->SendReadyCommand(connection, bytes, nullptr);
    } else {
        _ostrel->SendDataToPeer(connection, bytes);
    }
}

void DiscoveryService::SendDisco(ConnectionHandle connection, const std::vector<DISCO_PARAM>& params) {
    Disco disco;
    for (DISCO_PARAM param : params) {
        // A value that names no parameter is passed over; the others still go out.
        if (const char* name = Disco::ParameterFor(param)) disco.SetParameter(name, name);
    }
    SendCommand(connection, disco);
}

void DiscoveryService::SendGoodbye(ConnectionHandle connection, GOODBYE_REASON reason) {
    SendCommand(connection, GoodbyeFor(reason));
}

// Unlike SendGoodbye, this passes the bytes directly to the transport, even when there is a
// runtime.
void DiscoveryService::SendGoodbyeNow(ConnectionHandle connection, GOODBYE_REASON reason) {
    _ostrel->SendDataToPeer(connection, DiscoveryBytes(GoodbyeFor(reason), true));
}

void DiscoveryService::SendHelloRequest() {
    Say("TQ2400I sending HELLO request");
    Hello hello;
    if (_proxyActive) hello.SetParameter("proxy", "true");
    Multicast(hello);
    // This serves callers outside the tick: with the time stored, the next tick does not repeat
    // the hello.
    _lastHello = time(nullptr);
}

void DiscoveryService::SendByeRequest() {
    Say("TQ2400I sending BYE request");
    Multicast(Bye());
}

void DiscoveryService::SendSendDiscoRequest() {
    const std::string address = _sendDiscoAddress.to_string();
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "TQ2400I sending SENDDISCO request to ", address);
    SendTo(SendDiscoMsg(), true, _sendDiscoAddress);
}

void DiscoveryService::SendProbeRequest(const boost::asio::ip::address& address, bool proxyProbe) {
    Say("TQ2400I sending PROBE request");
    SendTo(ProbeRequest(proxyProbe), true, address);
}

void DiscoveryService::SendMulticastProbeRequest(bool proxyProbe) {
    Say("TQ2400I sending PROBE request");
    Multicast(ProbeRequest(proxyProbe));
}

// Names need not be unique: the first record that matches is returned. The pointer leads into the
// device list, so use it at once and do not keep it while the list may change, for instance
// through the sweep in Tick.
GalveskList* DiscoveryService::FindDevice(const std::string& name) {
    for (GalveskList& record : _deviceList.Records()) {
        if (record.FriendlyName() == name) return &record;
    }
    return nullptr;
}

// For requests that need a target address. The two failures are logged differently, so the log
// shows whether the device is unknown or merely has no address yet.
GalveskList* DiscoveryService::FindAddressedDevice(const std::string& name) {
    GalveskList* record = FindDevice(name);
    if (record == nullptr) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQD090E Device name not found");
        return nullptr;
    }
    if (record->GetIPAddress().is_unspecified()) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQD090W No IP address set for device");
        return nullptr;
    }
    return record;
}

// Null means that the device is unknown and the message was left as it was, so callers then send
// nothing. Otherwise the name, MAC and GUID tell the receivers which device is meant.
GalveskList* DiscoveryService::FillFromDevice(const std::string& name, Message& message) {
    GalveskList* record = FindDevice(name);
    if (record == nullptr) {
        TarvinoxLog::ErrorWithArg(_log, "TQ2400E device not found", TarvinoxLog::PeerText(name));
        return nullptr;
    }
    message.SetParameter("name", name.c_str());
    message.SetParameter("mac", FormatMac(record->_macAddress, ':', true, false).c_str());
    message.SetParameter("guid", record->_guidText.c_str());
    return record;
}

void DiscoveryService::SendLocateRequest(std::string& name) {
    Say("TQ2400I sending LOCATE request");
    Locate locate;
    // The request is multicast, so it works without a known address: the three identifying values
    // single out the device. Identify, in contrast, goes only to the address in the record.
    if (FillFromDevice(name, locate) != nullptr) Multicast(locate);
}

void DiscoveryService::SendIdentifyRequest(std::string& name) {
    Say("TQ2400I sending IDENTIFY request");
    Identify identify;
    if (GalveskList* record = FillFromDevice(name, identify)) SendTo(identify, true, record->GetIPAddress());
}

void DiscoveryService::SendGetconfigRequest(const boost::asio::ip::address& address) {
    Say("TQD200I sending GETCONFIG request");
    SendTo(Getconfig(), true, address);
}

void DiscoveryService::SendGetconfigRequest2(std::string name) {
    if (GalveskList* record = FindAddressedDevice(name)) SendGetconfigRequest(record->GetIPAddress());
}

void DiscoveryService::SendSetconfigRequest(const std::string& name, std::string path) {
    Say("TQ2400I sending SETCONFIG request");
    GalveskList* record = FindAddressedDevice(name);
    if (record == nullptr) return;
    if (!record->_model) {
        TarvinoxLog::ErrorWithArg(_log, "TQ2400E device has no descriptor model", TarvinoxLog::PeerText(name));
        return;
    }
    Setconfig setconfig;
    // The slash joins the path and the parameter name: the path "a/b" and the parameter "c" read
    // "a/b/c" from the model.
    path += "/";
    for (const std::string& parameter : setconfig.AllParameterNames()) {
        // `errno` is the result that SendSetconfigReply returns, not a setting, so it has no place
        // in a request.
        if (parameter == "errno") continue;
        const std::string full = path + parameter;
        std::string value;
        // A parameter that cannot be read is logged and leaves its value empty, and the loop goes
        // on. Empty values are left out of the request, so one gap in the model does not stop the
        // other settings.
        try {
            value = record->_model->get(full);
        } catch (const std::exception&) {
            TarvinoxLog::ErrorWithArg(_log, "TQ7451E Unable to read parameter from JSON", TarvinoxLog::PeerText(full));
        }
        if (!value.empty()) setconfig.SetParameter(parameter.c_str(), value.c_str());
    }
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDebug, setconfig.ToNetworkFormat(true).c_str());
    SendTo(setconfig, true, record->GetIPAddress());
}

void DiscoveryService::SendProbeReply(MessageSignalData& data) {
    Say("TQ2400I sending PROBE reply");
    Probe probe;
    // A proxy names only itself. The mark is set whether or not it is active, and it is what
    // TakeProbeReply looks for. Other hosts list their services, with the service name as the
    // parameter and its URL as the value.
    if (IsProxy()) {
        probe.SetParameter("proxy", "true");
    } else {
        _serviceList.Iterate([&probe](GalveskService& service) {
            // A name outside the probe's table is not set.
            probe.SetParameter(service._name.c_str(), service._url.c_str());
        });
    }
    Answer(probe, false, data.Sender().address());
}

// Copies back the identifying values that the request carried, so the requester can tell which
// device the answer is about. A value missing from the request stays missing in the reply.
void DiscoveryService::EchoReply(MessageSignalData& data, Message& reply) {
    for (const char* name : {"guid", "mac", "name"}) {
        if (HasValue(data.Command(), name)) reply.SetParameter(name, data.Command()->GetParameter(name));
    }
    Answer(reply, false, data.Sender().address());
}

void DiscoveryService::SendLocateReply(MessageSignalData& data) {
    Say("TQ2400I sending LOCATE reply");
    Locate reply;
    EchoReply(data, reply);
}

void DiscoveryService::SendIdentifyReply(MessageSignalData& data) {
    Say("TQ2400I sending IDENTIFY reply");
    Identify reply;
    EchoReply(data, reply);
}

// The caller fills in the configuration beforehand; only the sending is done here, to the sender
// of the request and within the limit for answers.
void DiscoveryService::SendGetconfigReply(MessageSignalData& data, Getconfig& reply) {
    Say("TQ2400I sending GETCONFIG reply");
    Answer(reply, false, data.Sender().address());
}

void DiscoveryService::SendSetconfigReply(MessageSignalData& data, const char* errorNumber) {
    Say("TQ2400I sending SETCONFIG reply");
    Setconfig reply;
    // The result is passed as text and is the only parameter set here; the settings themselves are
    // not repeated.
    reply.SetParameter("errno", errorNumber);
    Answer(reply, false, data.Sender().address());
}

}  // namespace Tarvinox
