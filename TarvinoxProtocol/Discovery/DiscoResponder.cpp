/*
 * Answers disco requests with the device's own facts. SignalRaised builds a reply from the names
 * asked for and sends it at once over a reliable transport; otherwise the reply waits in a queue.
 * The first queued reply starts a timer with a random delay, then each timeout sends one reply and
 * starts the timer again at a fixed pace. The timer object exists as long as such a run lasts, and
 * is dropped when a timeout finds the queue empty.
 */
#include "DiscoResponder.h"

#include <boost/asio/ip/address_v4.hpp>

#include <string>
#include <utility>

#include "DiscoveryBytes.h"
#include "IDiscoInfo.h"
#include "IOstrelLibrary.h"
#include "MacAddress.h"
#include "OwnEndpoint.h"

namespace Tarvinox {

namespace {

// The address is taken in host byte order: 0xC0A80001 gives 192.168.0.1.
std::string DottedQuad(unsigned int hostOrder) {
    return boost::asio::ip::address_v4(hostOrder).to_string();
}

}  // namespace

// The signal is kept by reference and used again in the destructor, so it must outlive the
// responder.
DiscoResponder::DiscoResponder(IOstrelLibrary* ostrel, Signal<MessageSignalData>& discoSignal, IDiscoInfo* info)
    : _ostrel(ostrel), _info(info), _discoSignal(discoSignal), _random(std::random_device()()) {
    _discoConnection = _discoSignal.Connect(static_cast<ISignalObserver<MessageSignalData>*>(this));
}

DiscoResponder::~DiscoResponder() {
    _discoSignal.Disconnect(_discoConnection);
    // The timer was given a plain pointer to this object as its subscriber, so it is cancelled
    // before the object goes.
    if (_timer) _timer->Cancel();
}

uint16_t DiscoResponder::ReplyPortOf(const Message& request) {
    const char* text = request.GetParameter("replyport");
    if (text == nullptr) return kDefaultReplyPort;
    const std::string port(text);
    // At most five digits and nothing else, so stoul can neither throw nor overflow; its largest
    // input is 99999.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
        return kDefaultReplyPort;
    }
    const unsigned long value = std::stoul(port);
    // A request for 5000 is followed, while 80 and 70000 fall back to the default port.
    return value >= 1024 && value <= 65535 ? static_cast<uint16_t>(value) : kDefaultReplyPort;
}

// Walks the request's parameters, so the requester decides which facts go out. A name not known
// here, replyport among them, is skipped, while path is answered with an empty value. Facts that
// come from the info object are empty texts when there is none.
void DiscoResponder::PrepareDiscoReply(MessageSignalData& data, Disco& reply) {
    const NetworkInfo& own = _localNetworkInfo;
    const auto fact = [this](std::string (IDiscoInfo::*get)() const) {
        return _info != nullptr ? (_info->*get)() : std::string();
    };
    for (const MessageParameter& parameter : data.Command()->GetParameters()) {
        const std::string& name = parameter.ParameterName();
        std::string value;
        if (name == "ip") {
            value = own.GetIPAddressStr();
        } else if (name == "ostrelversion") {
            value = _ostrel->GetVersion();
        } else if (name == "protocolversion") {
            value = fact(&IDiscoInfo::ProtocolVersion);
        } else if (name == "firmwareversion") {
            value = fact(&IDiscoInfo::FirmwareVersion);
        } else if (name == "name") {
            value = _info != nullptr ? _info->InstanceName() : std::string();
        } else if (name == "mac") {
            value = FormatMac(own._macAddress, ':', true, false);
        } else if (name == "classname") {
            value = fact(&IDiscoInfo::ClassName);
        } else if (name == "devicestate") {
            value = fact(&IDiscoInfo::DeviceState);
        } else if (name == "port") {
            value = std::to_string(own._port);
        } else if (name == "guid") {
            value = fact(&IDiscoInfo::GUID);
        } else if (name == "subnetmask") {
            value = DottedQuad(own._subnetMask);
        } else if (name == "gateway") {
            value = DottedQuad(own._gateway);
        } else if (name == "dhcp") {
            value = own._dhcpEnabled ? "dhcp" : "static";
        } else if (name != "path") {
            continue;
        }
        reply.SetParameter(name.c_str(), value.c_str());
    }
}

void DiscoResponder::SignalRaised(MessageSignalData& data) {
    const Message* request = data.Command();
    // Replies are left alone, so two devices cannot keep answering each other's answers.
    if (request == nullptr || request->GetIsReply()) return;
    // The device's own periodic disco, heard back, asks nothing of it.
    if (!data.IsReliableTransport() && IsOwnEndpoint(_ostrel->GetEndpoint(), data.Sender())) return;
    Disco reply;
    PrepareDiscoReply(data, reply);
    // The facts are fixed here: a reply that waits in the queue goes out with the values of this
    // moment.
    std::vector<uint8_t> bytes = DiscoveryBytes(reply, false);
    if (data.IsReliableTransport()) {
        _ostrel->SendDataToPeer(data.Source(), bytes);
    } else {
        Enqueue(data, std::move(bytes));
    }
}

void DiscoResponder::Enqueue(MessageSignalData& data, std::vector<uint8_t> bytes) {
    const boost::asio::ip::udp::endpoint& requester = data.Sender();
    if (_queue.size() >= kMaxQueued) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "Disco reply queue full, request dropped",
                                         requester.address().to_string());
        return;
    }
    // One reply per requesting address and port waits at a time. A repeated request is dropped
    // while the first is queued, even if it asks for other parameters.
    for (const DiscoQItem& item : _queue) {
        if (item.requester == requester) return;
    }
    // Asked after the checks above, so a request dropped by them never gets this far.
    if (!_ostrel->TakeAnswer(requester.address(), bytes.size())) return;
    // The reply goes to the port the request names, while the sending endpoint is kept separately
    // for the duplicate check.
    _queue.push_back(DiscoQItem{data.Source(), std::move(bytes),
                                boost::asio::ip::udp::endpoint(requester.address(), ReplyPortOf(*data.Command())),
                                requester});
    // The delay lies between 0 and kFirstDelayRangeMS - 1, which spreads the answers of devices
    // that heard the same request. With a run already under way, the reply just waits its turn.
    if (!_timer) StartTimer(static_cast<int>(_random() % kFirstDelayRangeMS));
}

void DiscoResponder::StartTimer(int ms) {
    if (!_timer) {
        _timer = std::make_shared<Timer>(_ostrel->GetIOService());
        _timer->Subscribe(this);
    }
    _lastDelayMS = ms;
    _timer->Start(ms);
}

// The timer outlives the last reply by one period. With two replies queued and a first delay of d,
// they go out at about d and d + kPaceMS, and the timeout at d + 2 * kPaceMS drops the timer. A
// request arriving before that keeps the pace instead of drawing a new delay.
bool DiscoResponder::OnTimeout(const Timer&) {
    if (!_timer) return true;
    _timer->Cancel();
    if (_queue.empty()) {
        // The next request starts a new random delay.
        _timer.reset();
        return true;
    }
    const DiscoQItem item = std::move(_queue.front());
    _queue.pop_front();
    _ostrel->SendFrame(item.bytes, item.destination.address(), item.destination.port());
    StartTimer(kPaceMS);
    return true;
}

}  // namespace Tarvinox
