// The device state service behind the dispatcher on a fake transport: the words a peer
// sends, the settings a "setip" hands to the program, and the commands the service sends.
#include <gtest/gtest.h>

#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

#include "DeviceStateService.h"
#include "FakeTransport.h"
#include "ListPresets.h"
#include "OstrelLibraryOwner.h"
#include "RecordingDeviceState.h"
#include "SetIP.h"

namespace {

using dispatchertest::FakeTransport;
using servicestest::RecordingDeviceState;
using Tarvinox::DeviceStateService;
using Tarvinox::IDeviceStateService;

// Feeds lines and datagrams from made-up connection handles into a fake transport, then checks
// what DeviceStateService sends back and what it hands to a recording program. A message goes from
// the transport through the dispatcher to the handlers the service registered, and the reply is in
// transport.sent when the call returns, so no test has to wait. The service also sends commands of
// its own, and each of these holds up later commands on its connection until ReplyArrived is
// called.
void* const kTcp = reinterpret_cast<void*>(0x1000);
void* const kTcp2 = reinterpret_cast<void*>(0x1100);
void* const kUdp = reinterpret_cast<void*>(0x2000);

class DeviceStateServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // Makes kUdp count as a datagram handle; the refused setip test relies on this, since only
        // there is the reply withheld.
        transport.datagramHandles.insert(kUdp);
        dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
        // The handlers are registered before the dispatcher starts, so the first line offered
        // already finds them.
        service.GiveMessageMapToMessageReceiver(dispatcher);
        ASSERT_TRUE(dispatcher->Start(&transport, "*"));
    }
    void TearDown() override {
        // The dispatcher was given the transport and the service's handlers, so it is stopped
        // while both still exist.
        dispatcher->Stop();
        // The command queue is process-wide: leave no connection awaiting a reply.
        for (void* handle : {kTcp, kTcp2}) service.ConnectionClosed(handle);
    }

    /// The one request the program received.
    const RecordingDeviceState::Request& OnlyRequest() {
        EXPECT_EQ(device.requests.size(), 1u);
        // The check above has already failed the test if the list is empty. The blank request
        // gives the returned reference something to refer to, so the caller can go on. The
        // reference is good only until requests is cleared.
        if (device.requests.empty()) device.requests.push_back({});
        return device.requests.front();
    }

    FakeTransport transport;
    RecordingDeviceState device;
    // Takes the addresses of the two members above and must stay declared after them: it is then
    // built after them and destroyed before them.
    DeviceStateService service{&transport, &device};
    Tarvinox::OstrelLibraryOwner* dispatcher = nullptr;
};

// Writes the bytes with colons, as in 00:1a:2b:3c:4d:5e, to match the expected values in the
// table; on the wire a MAC has dashes and braces.
std::string Mac(const uint8_t mac[kMacLength]) {
    return FormatMac(mac, ':', false, false);
}

TEST_F(DeviceStateServiceTest, GetDeviceStateIsAnsweredWithTheProgramsState) {
    device.state = "Busy";
    // The word is recognised in mixed case, while the reply writes it in lower case.
    transport.Offer(kTcp, "GetDeviceState {}\n");
    EXPECT_EQ(transport.SentTo(kTcp), "@getdevicestate {\"devicestate\":\"Busy\"}\n");
}

TEST_F(DeviceStateServiceTest, GetPresetInfoIsAnsweredWithThePresetPathAndNotDirty) {
    device.presetInfo = "/presets/stage";
    // The trace is compared whole, with its leading line feed and no closing one, so handling the
    // line may print nothing else.
    testing::internal::CaptureStdout();
    transport.Offer(kTcp, "getpresetinfo {}\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n Got getpreset request");
    EXPECT_EQ(transport.SentTo(kTcp), "@getpresetinfo {\"isdirty\":\"False\",\"path\":\"/presets/stage\"}\n");
}

// A MAC is six hexadecimal groups joined by dashes, inside braces. A group may be one digit, so
// {0-1-2-3-4-ff} gives 00:01:02:03:04:ff, but 100 is too large for a group. Text that breaks the
// form gives all zeros and not the part that could be read: {00-1a-2b} does not keep its three
// groups. Even then the request is handed over and answered.
TEST_F(DeviceStateServiceTest, SetIPReadsTheMacOnlyInItsBracedForm) {
    const struct {
        const char* text;
        const char* mac;
    } cases[] = {
        {"{00-1A-2b-3c-4d-5e}", "00:1a:2b:3c:4d:5e"},
        {"{0-1-2-3-4-ff}", "00:01:02:03:04:ff"},
        {"001a2b3c4d5e", "00:00:00:00:00:00"},
        {"00-1a-2b-3c-4d-5e", "00:00:00:00:00:00"},
        {"{00-1a-2b}", "00:00:00:00:00:00"},
        {"{zz-1a-2b-3c-4d-5e}", "00:00:00:00:00:00"},
        {"{00-1a-2b-3c-4d-5e-6f}", "00:00:00:00:00:00"},
        {"{00-1a-2b-3c-4d-5e", "00:00:00:00:00:00"},
        {"{100-1a-2b-3c-4d-5e}", "00:00:00:00:00:00"},
        {"", "00:00:00:00:00:00"},
    };
    for (const auto& c : cases) {
        // OnlyRequest expects exactly one request and SentTo returns all that was sent, so both
        // lists must be emptied before each case.
        device.requests.clear();
        transport.sent.clear();
        transport.Offer(kTcp, std::string("setip {\"mac\":\"") + c.text + "\"}\n");
        EXPECT_EQ(Mac(OnlyRequest().mac), c.mac) << c.text;
        // The expected reply is built from the MAC the program recorded, which ties the reply to
        // the request even when the text could not be read.
        EXPECT_EQ(transport.SentTo(kTcp), "@setip {\"mac\":\"{" + FormatMac(OnlyRequest().mac, '-', false, false) +
                                              "}\"}\n")
            << c.text;
    }
}

// Only the complete word counts: "true " with a space at its end leaves dhcp off, and so do "yes"
// and "1". An unquoted JSON true works like the quoted word, and a missing or empty member means
// off.
TEST_F(DeviceStateServiceTest, SetIPTakesDhcpOnlyForTrueInAnyCase) {
    const struct {
        const char* params;
        bool dhcp;
    } cases[] = {
        {R"({"dhcp":"TRUE"})", true},  {R"({"dhcp":"true"})", true}, {R"({"dhcp":"tRuE"})", true},
        {R"({"dhcp":"yes"})", false},  {R"({"dhcp":"1"})", false},   {R"({"dhcp":"true "})", false},
        {R"({"dhcp":true})", true},    {R"({"dhcp":""})", false},    {"{}", false},
    };
    for (const auto& c : cases) {
        device.requests.clear();
        transport.Offer(kTcp, std::string("setip ") + c.params + "\n");
        EXPECT_EQ(OnlyRequest().dhcp, c.dhcp) << c.params;
    }
}

TEST_F(DeviceStateServiceTest, SetIPHandsTheAddressesItWasGivenAndNothingForTheRest) {
    // In a raw string \n would be two characters, so the line feed that ends the line is added as
    // an ordinary literal.
    transport.Offer(kTcp, R"(setip {"ip":"10.0.0.5","subnetmask":"255.0.0.0","mac":"{00-1a-2b-3c-4d-5e}"})" "\n");
    const RecordingDeviceState::Request& request = OnlyRequest();
    EXPECT_EQ(request.ip, "10.0.0.5");
    EXPECT_EQ(request.subnetMask, "255.0.0.0");
    EXPECT_EQ(request.gateway, "");
    EXPECT_FALSE(request.dhcp);
    // The reply carries the MAC only.
    EXPECT_EQ(transport.SentTo(kTcp), "@setip {\"mac\":\"{00-1a-2b-3c-4d-5e}\"}\n");
}

TEST_F(DeviceStateServiceTest, TheSetIPReplyCarriesTheMacAsTheProgramLeftIt) {
    // The program changes the MAC while it handles the request, so the reply has to be written
    // after that call and from its result, not from the peer's text.
    device.replaceMac = true;
    const uint8_t programs[kMacLength] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
    std::copy(programs, programs + kMacLength, device.newMac);
    transport.Offer(kTcp, R"(setip {"mac":"{00-1a-2b-3c-4d-5e}"})" "\n");
    EXPECT_EQ(transport.SentTo(kTcp), "@setip {\"mac\":\"{de-ad-be-ef-00-01}\"}\n");
}

TEST_F(DeviceStateServiceTest, ARefusedSetIPIsAnsweredOverTcpOnly) {
    device.acceptSetIP = false;
    transport.Offer(kTcp, R"(setip {"mac":"{00-1a-2b-3c-4d-5e}"})" "\n");
    transport.Datagram(kUdp, R"(setip {"mac":"{00-1a-2b-3c-4d-5e}"})");
    // Both requests reached the program, so the missing datagram is due to the refusal. The TCP
    // reply looks the same as for an accepted request, so it does not tell the peer about the
    // refusal.
    EXPECT_EQ(device.requests.size(), 2u);
    EXPECT_EQ(transport.SentTo(kTcp), "@setip {\"mac\":\"{00-1a-2b-3c-4d-5e}\"}\n");
    EXPECT_EQ(transport.SentTo(kUdp), "");
}

TEST_F(DeviceStateServiceTest, AnAcceptedSetIPOverUdpIsAnsweredToTheDatagramsSender) {
    const boost::asio::ip::udp::endpoint sender(boost::asio::ip::make_address("127.0.0.7"), 40123);
    transport.Datagram(kUdp, R"(setip {"mac":"{00-1a-2b-3c-4d-5e}"})", sender);
    transport.Datagram(kUdp, "getdevicestate {}", sender);
    // Fatal on failure, because the next lines index the first two entries.
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].bytes, "@setip {\"mac\":\"{00-1a-2b-3c-4d-5e}\"}\n");
    EXPECT_EQ(transport.sent[1].bytes, "@getdevicestate {\"devicestate\":\"Running\"}\n");
    // Datagrams from different senders can share one handle, so each reply has to carry the
    // address its request came from.
    for (const auto& sent : transport.sent) EXPECT_EQ(sent.sender, sender);
}

TEST_F(DeviceStateServiceTest, MuteLocateRepliesAndUnknownParametersGetNoAnswer) {
    bool muted = false;
    // This handler shows that mute passes through the dispatcher, so the lack of a reply does not
    // mean that the word was dropped.
    service.AddMessageHandler("mute", [&](Tarvinox::MessageSignalData& data) {
        muted = std::string(data.Command()->GetParameter("muteparam")) == "On";
    });
    transport.Offer(kTcp,
                    "mute {\"muteparam\":\"On\"}\n"
                    "setlocate {\"locatestate\":\"600000\"}\n"
                    "@getdevicestate {\"devicestate\":\"Idle\"}\n"
                    "@getpresetinfo {}\n"
                    "@setip {\"mac\":\"{00-1a-2b-3c-4d-5e}\"}\n");
    EXPECT_TRUE(muted);
    EXPECT_EQ(transport.SentTo(kTcp), "");
    // The last line offered was a reply, marked by its @. Had it been taken for a setip command, a
    // request would be recorded here.
    EXPECT_TRUE(device.requests.empty());
}

TEST_F(DeviceStateServiceTest, AListOfPresetsHandedOverByTheRouterIsNotAnswered) {
    Tarvinox::ListPresets list;
    list.SetParameter("command", "presets");
    // The service is called directly, past the transport and the dispatcher. The message is a
    // local object and has to live until SignalRaised returns.
    Tarvinox::MessageSignalData data(kTcp, true, "list {\"command\":\"presets\"}", &list, nullptr);
    service.SignalRaised(data);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(DeviceStateServiceTest, SendSetIPWritesTheAddressesOnlyWithDhcpOff) {
    IDeviceStateService::SETIP_SETTINGS settings;
    const uint8_t mac[kMacLength] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::copy(mac, mac + kMacLength, settings.mac);
    settings.ip = "10.0.0.5";
    settings.subnetmask = "255.0.0.0";
    settings.dhcp = true;
    service.SendSetIP(kTcp, settings);
    settings.dhcp = false;
    // Uses a second connection because the first command still awaits its reply on kTcp, and
    // another one there would be held in the queue.
    service.SendSetIP(kTcp2, settings);
    // The address and the mask were set for both commands but are written only with dhcp off. The
    // gateway was never set and appears in neither.
    EXPECT_EQ(transport.SentTo(kTcp), "setip {\"dhcp\":\"true\",\"mac\":\"{00-1a-2b-3c-4d-5e}\"}\n");
    EXPECT_EQ(transport.SentTo(kTcp2),
              "setip {\"dhcp\":\"false\",\"ip\":\"10.0.0.5\",\"mac\":\"{00-1a-2b-3c-4d-5e}\","
              "\"subnetmask\":\"255.0.0.0\"}\n");
}

TEST_F(DeviceStateServiceTest, CommandsAndRepliesHaveTheirFixedWords) {
    const struct {
        void (*send)(DeviceStateService&, void*);
        const char* line;
    } cases[] = {
        {[](DeviceStateService& s, void* c) { s.SendSetLocate(c, true); }, "setlocate {\"locatestate\":\"600000\"}\n"},
        {[](DeviceStateService& s, void* c) { s.SendSetLocate(c, false); }, "setlocate {\"locatestate\":\"0\"}\n"},
        {[](DeviceStateService& s, void* c) { s.ReplyLocate(c, true); }, "@setlocate {\"locatestate\":\"600000\"}\n"},
        {[](DeviceStateService& s, void* c) { s.SendSetMute(c, true); }, "mute {\"muteparam\":\"On\"}\n"},
        {[](DeviceStateService& s, void* c) { s.ReplyMute(c, false); }, "@mute {\"muteparam\":\"Off\"}\n"},
        {[](DeviceStateService& s, void* c) { s.SendGetDeviceState(c); }, "getdevicestate {}\n"},
        {[](DeviceStateService& s, void* c) { s.SendListPresets(c); }, "list {\"command\":\"presets\"}\n"},
        {[](DeviceStateService& s, void* c) { s.ReplyListPresets(c, {Tarvinox::ListPresetsStruct()}); }, "@list {}\n"},
        {[](DeviceStateService& s, void* c) { s.ReplyGetPreset(c, "name", "path", true); },
         "@getpresetinfo {\"isdirty\":\"True\",\"path\":\"/p\"}\n"},
    };
    // ReplyGetPreset is called with "name" and "path", yet its reply carries this value: the path
    // comes from the program, and of the arguments only the dirty flag shows.
    device.presetInfo = "/p";
    for (const auto& c : cases) {
        transport.sent.clear();
        c.send(service, kTcp);
        EXPECT_EQ(transport.SentTo(kTcp), c.line);
        // Let the next command go at once.
        service.ReplyArrived(kTcp);
    }
}

TEST_F(DeviceStateServiceTest, SendGetPresetTracesAndSendsTheWordWithoutParameters) {
    // Sending the word has its own trace, different from the one printed when a peer's request is
    // answered. The match includes the space at its end.
    testing::internal::CaptureStdout();
    service.SendGetPreset(kTcp);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n DeviceStateService::SendGetPreset ");
    EXPECT_EQ(transport.SentTo(kTcp), "getpresetinfo {}\n");
}

}  // namespace
