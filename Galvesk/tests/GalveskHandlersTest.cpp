/*
 * Hands made-up messages to the device's handlers and checks what they ask of the services behind
 * it, which a recorder stands in for and notes as lines of text. The tests mostly compare the
 * whole list of calls, so an extra call, a missing one or a changed order fails just as a wrong
 * argument does. The list grows through a test, so a test with several steps either clears it in
 * between or expects the earlier calls again. What the device remembers between messages, such as
 * the console's putfile or the firmware files still due, is set and read directly in its fields.
 * Where a result shows only in the log, the console output is captured before the message is
 * delivered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "DeviceTest.h"
#include "EventCommand.h"
#include "FWUPDTInfo.h"
#include "GetDeviceState.h"
#include "GetPreset.h"
#include "ParameterContainer.h"
#include "PutFile.h"
#include "RecallPreset.h"
#include "StorePreset.h"
#include "ClearPreset.h"
#include "cancelPutFile.h"

namespace galvesktest {
namespace {

using Calls = std::vector<std::string>;

/// A message from `factory` with the given parameters, as a request or a reply.
Tarvinox::Message* Make(Tarvinox::Message* (*factory)(), bool reply,
                        std::vector<std::pair<const char*, const char*>> parameters = {}) {
    // A parameter left out of the list is never set, which is how the tests present a reply
    // without a value or an error; with no list at all only the reply flag is set.
    Tarvinox::Message* message = factory();
    message->SetIsReply(reply);
    for (const auto& [name, value] : parameters) message->SetParameter(name, value);
    return message;
}

// Two connections are used, so that a test can show which of them a handler answers; their handles
// are put in the text form the recorder uses in its lines.
class HandlerTest : public DeviceTest {
protected:
    // Returned by reference, so that a test can clear the recorder's own list between steps.
    Calls& calls() { return _services.services.calls; }
    std::string peer() const { return ServiceRecorder::Handle(_peer); }
    std::string other() const { return ServiceRecorder::Handle(_other); }
};

TEST_F(HandlerTest, RegistersEightWords) {
    _device.AddMessageHandlers();
    std::vector<std::string> words;
    for (const auto& handler : _services.services.handlers) words.push_back(handler.first);
    // Order counts here as well as content: the words are expected alphabetically, and a newly
    // registered word must be added in its place.
    EXPECT_EQ(words, (std::vector<std::string>{"cancelputfile", "clear", "event", "getdevicestate", "getpresetinfo",
                                               "putfile", "recall", "store"}));
}

TEST_F(HandlerTest, AnswersAnEventAndLogsIt) {
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
    Deliver(&Galvesk::OnEventCommand, Make(CreateEventCommand, false, {{"path", "/a"}, {"value", "v"}}), _peer);
    EXPECT_NE(log.Text().find("TQ7600I Received event (\"v\" path /a from 0x10)"), std::string::npos) << log.Text();
    EXPECT_EQ(calls(), Calls{"ReplyEvent " + peer() + " /a v"});
}

TEST_F(HandlerTest, EventReplySuccessSaysGoodbye) {
    // Neither an unfinished state nor a reply without a value may end the connection; of the three
    // replies only the one with "Success" does.
    Deliver(&Galvesk::OnEventCommand, Make(CreateEventCommand, true, {{"path", "/a"}, {"value", "Running"}}), _peer);
    Deliver(&Galvesk::OnEventCommand, Make(CreateEventCommand, true, {{"path", "/a"}}), _peer);
    EXPECT_TRUE(calls().empty());
    Deliver(&Galvesk::OnEventCommand, Make(CreateEventCommand, true, {{"path", "/a"}, {"value", "Success"}}), _peer);
    EXPECT_EQ(calls(), Calls{"SendGoodbye " + peer() + " 0"});
}

// The request raises the first event and the reply the second; neither sends anything to the peer.
TEST_F(HandlerTest, ClearRaisesTwoEventsOnItsPath) {
    Deliver(&Galvesk::OnClearPreset, Make(CreateClearPreset, false, {{"path", "/x"}}), _peer);
    Deliver(&Galvesk::OnClearPreset, Make(CreateClearPreset, true, {{"path", "/x"}}), _peer);
    EXPECT_EQ(calls(), (Calls{"RaiseEvent /x Clearing Preset", "RaiseEvent /x Success"}));
}

TEST_F(HandlerTest, PresetReplyWithAnErrorSaysGoodbye) {
    const auto reply = [](const char* argument) {
        Tarvinox::Message* message = Make(CreateRecallPreset, true);
        // The result text goes in as an argument without a name, unlike the parameters that Make
        // sets by name.
        static_cast<Tarvinox::ParameterContainer*>(message)->AddParameter(argument);
        return message;
    };
    // A success, a reply without arguments and a request must all leave the connection open.
    Deliver(&Galvesk::OnPresetStoreRecall, reply("Recall Success"), _peer);
    Deliver(&Galvesk::OnPresetStoreRecall, Make(CreateStorePreset, true), _peer);
    Deliver(&Galvesk::OnPresetStoreRecall, Make(CreateStorePreset, false, {{"path", "p"}}), _peer);
    EXPECT_TRUE(calls().empty());
    Deliver(&Galvesk::OnPresetStoreRecall, reply("ERROR: Preset file doesnot exist!! "), _peer);
    EXPECT_EQ(calls(), Calls{"SendGoodbye " + peer() + " 0"});
}

TEST_F(HandlerTest, StateRepliesAreLoggedAndEndTheConnection) {
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    // A request through the same handler must leave no call, so the one goodbye to this peer comes
    // from the reply that follows.
    Deliver(&Galvesk::OnDeviceStateReply, Make(CreateGetDeviceState, false), _peer);
    Deliver(&Galvesk::OnDeviceStateReply, Make(CreateGetDeviceState, true, {{"devicestate", "a:1:Running,1.0,"}}),
            _peer);
    Deliver(&Galvesk::OnPresetInfoReply, Make(CreateGetPreset, true, {{"path", "Device/Presets/p"}}), _other);
    EXPECT_NE(log.Text().find("TQ7780I getdevicestate parameter (a:1:Running,1.0,)"), std::string::npos);
    EXPECT_NE(log.Text().find("TQ7781I getpreset key parameter (Device/Presets/p)"), std::string::npos);
    EXPECT_EQ(calls(), (Calls{"SendGoodbye " + peer() + " 0", "SendGoodbye " + other() + " 0"}));
}

TEST_F(HandlerTest, PutfileReplyEndsOnlyItsOwnConsolePutfile) {
    // Stands for a console putfile under way on this connection. An address from another
    // connection, a reply with neither address nor error, and a request must each leave it in
    // place; the error reply ends it and resets the field.
    _device._putFileConnection = _peer;
    Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, true, {{"ip", "127.0.0.2"}}), _other);
    Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, true, {{"path", "x"}}), _peer);
    Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, false, {{"ip", "127.0.0.2"}}), _peer);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(_device._putFileConnection, _peer);
    Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, true, {{"error", "Cancelled"}}), _peer);
    EXPECT_EQ(calls(), Calls{"SendGoodbye " + peer() + " 0"});
    EXPECT_EQ(_device._putFileConnection, Tarvinox::kNoConnection);
}

TEST_F(HandlerTest, PutfileReplyAdvancesOnlyTheTargetsOwnConnection) {
    // The front entry is the file being sent, the rest wait. The first accepted reply therefore
    // finishes fw/a and starts fw/b under its second name, b; the next finds nothing left and
    // sends the update mode with the manifest's version, 2.0.
    _device._firmwareTargets["127.0.0.2"] = {{"fw/a", "a"}, {"fw/b", "b"}};
    _device._firmwareManifests["127.0.0.2"] = std::make_shared<const FWUPDTInfo>(R"({"version":"2.0"})");
    // Gives the connection its address, which has to match the "ip" in the reply before the
    // target's files move on.
    Tarvinox::ConnectionContext context;
    context.Connection.peerInfo.SetIPAddress("127.0.0.2");
    _services.services.contexts[_peer] = context;
    // Another peer naming the target's address moves nothing.
    Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, true, {{"ip", "127.0.0.2"}}), _other);
    // The target's connection with another address moves nothing either.
    Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, true, {{"ip", "127.0.0.3"}}), _peer);
    EXPECT_TRUE(calls().empty());
    Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, true, {{"ip", "127.0.0.2"}}), _peer);
    EXPECT_EQ(calls(), (Calls{"SetupSendFile " + peer() + " fw/b 0", "SendSubscribeEvent " + peer() + " (null)",
                              "SendPutFile " + peer() + " b 10 4096"}));
    calls().clear();
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
        Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, true, {{"ip", "127.0.0.2"}}), _peer);
        EXPECT_NE(log.Text().find("file transfer success send update firmware"), std::string::npos);
    }
    EXPECT_EQ(calls(), Calls{"SendFirmwareUpdateMode " + peer() + " 2.0"});
    // The target's entry goes with its last file, not merely emptied.
    EXPECT_TRUE(_device._firmwareTargets.empty());
}

TEST_F(HandlerTest, FirmwareFileThatCannotBeSentEndsThatTarget) {
    _device._firmwareTargets["127.0.0.2"] = {{"fw/a", "a"}, {"fw/b", "b"}};
    _device._firmwareTargets["127.0.0.3"] = {{"fw/a", "a"}};
    Tarvinox::ConnectionContext context;
    context.Connection.peerInfo.SetIPAddress("127.0.0.2");
    _services.services.contexts[_peer] = context;
    // With the setup of fw/b failing, neither the subscription nor the putfile may follow. The
    // target is dropped with a goodbye, while the other target's files stay due.
    _services.services.setupSucceeds = false;
    Deliver(&Galvesk::OnPutFile, Make(CreatePutFile, true, {{"ip", "127.0.0.2"}}), _peer);
    EXPECT_EQ(calls(), (Calls{"SetupSendFile " + peer() + " fw/b 0", "SendGoodbye " + peer() + " 0"}));
    EXPECT_EQ(_device._firmwareTargets.count("127.0.0.2"), 0u);
    EXPECT_EQ(_device._firmwareTargets.count("127.0.0.3"), 1u);
}

TEST_F(HandlerTest, CancelPutfileRequest) {
    Deliver(&Galvesk::OnCancelPutFile, Make(CreateCancelPutFile, false), _other);
    EXPECT_EQ(calls(), Calls{"ReplyCancelPutfile " + other() + " No Putfile in progress"});
    calls().clear();
    _device._putFileConnection = _peer;
    _device._putFileName = "a.bin";
    Deliver(&Galvesk::OnCancelPutFile, Make(CreateCancelPutFile, false), _other);
    // Both calls go to the connection of the running putfile, not to the one that asked, and the
    // cancel comes before the delete. The connection stays remembered, since the putfile's error
    // reply or the close of the connection is what resets it.
    EXPECT_EQ(calls(), (Calls{"CancelPutFile " + peer(), "SendDeleteFile " + peer() + " a.bin"}));
    EXPECT_EQ(_device._putFileConnection, _peer);
}

TEST_F(HandlerTest, CancelPutfileReplyPrintsItsError) {
    // The error must be printed even with the log silent. The exact comparison also shows that the
    // second reply, which has no error, adds nothing.
    sturmetest::ConsoleLogCapture out(TarvinoxLog::kSilent);
    Deliver(&Galvesk::OnCancelPutFile, Make(CreateCancelPutFile, true, {{"error", "No Putfile in progress"}}), _peer);
    Deliver(&Galvesk::OnCancelPutFile, Make(CreateCancelPutFile, true), _peer);
    EXPECT_EQ(out.Text(), "No Putfile in progress");
    EXPECT_TRUE(calls().empty());
}

TEST_F(HandlerTest, PendingActionsSendWhatTheConsoleLeft) {
    // Three different paths, so that an action taking the wrong one shows in its calls.
    _device._storePresetPath = "s/p";
    _device._recallPresetPath = "r/p";
    _device._putFilePath = "f.bin";
    struct Case {
        int action;
        Calls sent;
    };
    const std::string h = peer();
    const Case cases[] = {
        {1, {"SendSubscribeEvent " + h + " /commonConfig/devicestate", "SendStorePreset " + h + " s/p"}},
        {2, {"SendSubscribeEvent " + h + " /commonConfig/devicestate", "SendRecallPreset " + h + " r/p"}},
        {3, {"SendGetDeviceState " + h}},
        {4, {"SetupSendFile " + h + " f.bin 0", "SendSubscribeEvent " + h + " (null)",
             "SendPutFile " + h + " f.bin 10 4096"}},
        {6, {"SendCancelPutFile " + h}},
        {-1, {}},
        {7, {}},
    };
    // Action 4 subscribes without the path passed in, unlike 1 and 2, and the numbers -1 and 7 do
    // nothing.
    for (const Case& c : cases) {
        calls().clear();
        _device.RunPendingAction(c.action, _peer, "/commonConfig/devicestate");
        EXPECT_EQ(calls(), c.sent) << c.action;
    }
    // Left by action 4; the cancel sent by action 6 does not reset them.
    EXPECT_EQ(_device._putFileConnection, _peer);
    EXPECT_EQ(_device._putFileName, "f.bin");
    // A result with only its connection set counts as the end of that connection, and only the
    // putfile's own connection resets the field.
    Tarvinox::IOstrelSignals::ConnectionResult closed;
    closed.connection = _other;
    _device.OnConnection(closed);
    EXPECT_EQ(_device._putFileConnection, _peer);
    closed.connection = _peer;
    _device.OnConnection(closed);
    EXPECT_EQ(_device._putFileConnection, Tarvinox::kNoConnection);
}

TEST_F(HandlerTest, PutfileThatCannotBeSetUpSaysGoodbye) {
    _device._putFilePath = "missing.bin";
    _services.services.setupSucceeds = false;
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
    _device.SendConsolePutFile(_peer);
    EXPECT_NE(log.Text().find("\n Setupsendfile failed !!!!"), std::string::npos);
    EXPECT_EQ(calls(), (Calls{"SetupSendFile " + peer() + " missing.bin 0", "SendGoodbye " + peer() + " 0"}));
    // The connection is not remembered for a putfile that never started, so a later cancel request
    // finds none in progress.
    EXPECT_EQ(_device._putFileConnection, Tarvinox::kNoConnection);
}

}  // namespace
}  // namespace galvesktest
