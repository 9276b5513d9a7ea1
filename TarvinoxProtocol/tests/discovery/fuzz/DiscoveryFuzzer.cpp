// Reads arbitrary text as the parameter text of each discovery message, in both
// directions; whatever was read is written and must read back to the same parameters
// (the JSON writer can only carry well-formed UTF-8, so values that are not are only
// written). A disco reply also goes through the device list. The text is also read as a GUID and as a
// MAC address, and what parses must format and parse back to the same value; and as an
// address, which gets no more answers than one destination's burst and no more connections
// for disco replies than one source's share.
#include <boost/asio/ip/udp.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeviceList.h"
#include "DiscoveryConnections.h"
#include "Disco.h"
#include "Getconfig.h"
#include "Goodbye.h"
#include "Hello.h"
#include "Identify.h"
#include "Locate.h"
#include "MacAddress.h"
#include "ParseGuid.h"
#include "ReplyBudget.h"
#include "Probe.h"
#include "SendDiscoMsg.h"
#include "Setconfig.h"

namespace {

using Tarvinox::Message;
using Meaning = std::vector<std::pair<std::string, std::string>>;

/// Shortest-form UTF-8 without surrogates.
bool WellFormedUtf8(const std::string& text) {
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t more = 0;
        uint32_t point = lead;
        if (lead >= 0xF0 && lead < 0xF8) {
            more = 3;
            point = lead & 0x07;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            more = 2;
            point = lead & 0x0F;
        } else if (lead >= 0xC0 && lead < 0xE0) {
            more = 1;
            point = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        if (text.size() - at <= more) return false;
        for (size_t i = 1; i <= more; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        if (point < kSmallest[more] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        at += more + 1;
    }
    return true;
}

bool Writable(const Message& message) {
    for (const Tarvinox::MessageParameter& parameter : message.GetParameters()) {
        if (!WellFormedUtf8(parameter.ParameterName()) || !WellFormedUtf8(parameter.ParameterValue(0))) return false;
    }
    return true;
}

/// What a message says on the wire in one direction, for comparing two readings.
Meaning WireMeaning(const Message& message, bool isCommand) {
    Meaning meaning;
    if (message.MessageType() != Message::IN_ORDER) {
        for (const Tarvinox::MessageParameter& parameter : message.GetParameters()) {
            if (parameter.ParameterValue(0) != parameter.ParameterName()) {
                meaning.emplace_back(parameter.ParameterName(), parameter.ParameterValue(0));
            }
        }
        return meaning;
    }
    // A disco reply says the last value of each name; a request lists the names it asks
    // for (all but "ostrelversion") and the last "replyport".
    std::map<std::string, std::string> last;
    for (const Tarvinox::MessageParameter& parameter : message.GetParameters()) {
        const std::string& name = parameter.ParameterName();
        if (!isCommand || name == "replyport") {
            last[name] = parameter.ParameterValue(0);
        } else if (name != "ostrelversion") {
            meaning.emplace_back(name, std::string());
        }
    }
    meaning.insert(meaning.end(), last.begin(), last.end());
    return meaning;
}

void RoundTrip(Message* (*create)(), bool isCommand, const std::string& text) {
    const std::unique_ptr<Message> message(create());
    std::string error;
    if (!message->FromNetworkFormat(isCommand, text, error)) return;
    const std::string line = message->ToNetworkFormat(isCommand);
    if (!Writable(*message)) return;
    const std::unique_ptr<Message> again(create());
    if (!again->FromNetworkFormat(isCommand, line, error)) abort();
    if (again->ToNetworkFormat(isCommand) != line) abort();
    if (WireMeaning(*again, isCommand) != WireMeaning(*message, isCommand)) abort();
    if (create == CreateDisco && !isCommand) {
        Tarvinox::DeviceList list;
        const boost::asio::ip::udp::endpoint sender(boost::asio::ip::make_address("10.0.0.1"), 4300);
        list.TakeDiscoReply(*message, sender.address(), 1);
        list.TakeDiscoReply(*again, boost::asio::ip::address(), 2);
        // What the list keeps is what it claims to be: an address, a port.
        for (const Tarvinox::GalveskList& record : list.Records()) {
            if (!Tarvinox::NetworkInfo().SetIPAddress(record.GetIPAddressStr())) abort();
            if (!record._portText.empty() && !Tarvinox::NetworkInfo::IsPortNumber(record._portText)) abort();
        }
        list.TakeProbeReply(*message, sender, 3);
        list.TakeBye(sender);
        if (list.Records().size() > 1) abort();
    }
}

void Guid(const std::string& text) {
    boost::uuids::uuid guid;
    if (!Tarvinox::ParseGuid(text, guid)) return;
    boost::uuids::uuid again;
    if (!Tarvinox::ParseGuid(boost::uuids::to_string(guid), again) || again != guid) abort();
}

void Mac(const std::string& text) {
    uint8_t mac[kMacLength];
    if (!ParseMac(text, mac, false)) return;
    uint8_t again[kMacLength];
    if (!ParseMac(FormatMac(mac, ':', true, false), again, true)) abort();
    for (unsigned i = 0; i < kMacLength; ++i) {
        if (again[i] != mac[i]) abort();
    }
}

void Destination(const std::string& text) {
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(text, error);
    if (error) return;
    Tarvinox::ReplyBudget budget;
    const auto now = Tarvinox::ReplyBudget::Clock::now();
    int answers = 0;
    const std::size_t largest = static_cast<std::size_t>(Tarvinox::ReplyBudget::kDatagram);
    for (int i = 0; i < 20; ++i) answers += budget.Take(address, largest, now) ? 1 : 0;
    if (answers < 1 || answers > Tarvinox::ReplyBudget::kBurstBytes / largest) abort();
    Tarvinox::DiscoveryConnections connections;
    std::size_t opened = 0;
    for (uint16_t port = 1; port <= 10; ++port) {
        Tarvinox::DiscoveryConnections::Endpoint endpoint;
        endpoint.address = address;
        endpoint.port = port;
        connections.Offer(endpoint, now);
        connections.Serve(
            now,
            [&opened](const Tarvinox::DiscoveryConnections::Endpoint&) {
                return reinterpret_cast<Tarvinox::ConnectionHandle>(0x1000 + 16 * ++opened);
            },
            nullptr);
    }
    if (opened != Tarvinox::DiscoveryConnections::kMaxPerSource) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (Message* (*create)() : {CreateDisco, CreateGoodbye, CreateHello, CreateProbe, CreateLocate, CreateIdentify,
                                 CreateGetconfig, CreateSetconfig, CreateSendDisco}) {
        RoundTrip(create, true, text);
        RoundTrip(create, false, text);
    }
    Guid(text);
    Mac(text);
    Destination(text);
    return 0;
}
