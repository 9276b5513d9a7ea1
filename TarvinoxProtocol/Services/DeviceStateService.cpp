/*
 * Answers device state, preset and IP requests from connections, and builds the matching commands
 * to send out. The constructor ties command words to signals in _messageMap, whose entries are
 * handed to a receiver. A raised signal arrives in SignalRaised, which picks a handler by command
 * word; the handler asks _deviceState and replies through BuildAndSendMessage. Incoming mute and
 * setlocate commands get no reply from that dispatch, so their Reply methods have to be called
 * separately.
 */
#include "DeviceStateService.h"


#include "GetDeviceState.h"
#include "GetPreset.h"
#include "IDeviceState.h"
#include "ListPresets.h"
#include "LowerCase.h"
#include "ProtocolAssert.h"
#include "SetIP.h"
#include "SetLocate.h"
#include "SetMute.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

namespace {

const char* const kDeviceStateServiceUnit = "TarvinoxProtocol/DeviceStateService";

}  // namespace

// deviceState must not be null, because the state, preset and setip handlers dereference it
// without a check of their own.
DeviceStateService::DeviceStateService(IOstrelLibrary* ostrel, IDeviceState* deviceState)
    : BuildSendMessage(ostrel), _deviceState(deviceState) {
    PELSTROM_ASSERT(_deviceState != nullptr, kDeviceStateServiceUnit, "deviceState != NULL");
    // Each entry takes the address of a member signal, so it is usable only while this object
    // lives. The words are registered in lower case, the form SignalRaised compares against.
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("getdevicestate", &_getDeviceStateSignal, CreateGetDeviceState, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("mute", &_setMuteSignal, CreateSetMute, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("setlocate", &_setLocateSignal, CreateSetLocate, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("getpresetinfo", &_getPresetSignal, CreateGetPreset, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("setip", &_setIPSignal, CreateSetIP, nullptr));
    ISignalObserver<MessageSignalData>* self = this;
    // The connections are kept so that the destructor can undo each one on the signal that issued
    // it.
    _getDeviceStateConnection = _getDeviceStateSignal.Connect(self);
    _setMuteConnection = _setMuteSignal.Connect(self);
    _setLocateConnection = _setLocateSignal.Connect(self);
    _getPresetConnection = _getPresetSignal.Connect(self);
    _listPresetsConnection = _listPresetsSignal.Connect(self);
    _setIPConnection = _setIPSignal.Connect(self);
}

// Each connection goes back to its own signal, in the same pairing as in the constructor; a signal
// added there needs its line here too.
DeviceStateService::~DeviceStateService() {
    _getDeviceStateSignal.Disconnect(_getDeviceStateConnection);
    _setMuteSignal.Disconnect(_setMuteConnection);
    _setLocateSignal.Disconnect(_setLocateConnection);
    _getPresetSignal.Disconnect(_getPresetConnection);
    _listPresetsSignal.Disconnect(_listPresetsConnection);
    _setIPSignal.Disconnect(_setIPConnection);
}

void DeviceStateService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    GiveEntriesTo(receiver);
}

// One observer serves all the signals, so the command word decides what to do. Replies are dropped
// first: a getdevicestate reply is the same message type as its request, and without this check it
// would be answered like a new request.
void DeviceStateService::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr || message->GetIsReply()) return;
    // Lower-casing makes the match independent of the sender's spelling: "SetIP" and "setip" take
    // the same branch.
    const std::string word = LowerCase(message->CommandName());
    if (word == "getdevicestate") {
        ReplyGetDeviceState(data.Source());
    } else if (word == "getpresetinfo") {
        ReplyGetPresetInfo(data.Source());
    } else if (word == "setip") {
        HandleSetIP(data);
    }
}

// Applies the request before replying. An accepted change is always answered; a refused one is
// answered only on a reliable transport and otherwise stays silent. The reply is the short form
// from ReplySetIP and has the same content in both cases.
void DeviceStateService::HandleSetIP(MessageSignalData& data) {
    SETIP_SETTINGS settings = ReadSetIP(*data.Command());
    const bool accepted = _deviceState->SetIPRequest(settings.ip, settings.subnetmask, settings.gateway,
                                                     settings.mac, settings.dhcp);
    if (accepted || data.IsReliableTransport()) ReplySetIP(data.Source(), settings);
}

// Turns message parameters into settings. A parameter without a value leaves its field as
// SETIP_SETTINGS initialises it, so BuildSetIP and SetIPRequest must cope with fields nobody
// filled in.
IDeviceStateService::SETIP_SETTINGS DeviceStateService::ReadSetIP(const Message& message) {
    SETIP_SETTINGS settings;
    if (HasValue(message, "ip")) settings.ip = message.GetParameter("ip");
    if (HasValue(message, "subnetmask")) settings.subnetmask = message.GetParameter("subnetmask");
    if (HasValue(message, "gateway")) settings.gateway = message.GetParameter("gateway");
    // Only the word "true", in any letter case, turns dhcp on; a missing value or "1" gives false.
    // HasValue has to stay first, since it guards the GetParameter result passed to LowerCase.
    settings.dhcp = HasValue(message, "dhcp") && LowerCase(message.GetParameter("dhcp")) == "true";
    if (HasValue(message, "mac")) ParseMac(message.GetParameter("mac"), settings.mac, true);
    return settings;
}

void DeviceStateService::SendGetDeviceState(ConnectionHandle connection) {
    BuildAndSendMessage(connection, GetDeviceState(), true);
}

// The state is fetched from _deviceState for each reply, so nothing cached here can go stale.
void DeviceStateService::ReplyGetDeviceState(ConnectionHandle connection) {
    GetDeviceState reply;
    reply.SetParameter("devicestate", _deviceState->GetDeviceState().c_str());
    BuildAndSendMessage(connection, reply, false);
}

// Answers an incoming getpresetinfo request with isdirty fixed at "False"; ReplyGetPreset takes
// that flag from its caller instead.
void DeviceStateService::ReplyGetPresetInfo(ConnectionHandle connection) {
    g_Log.Echo("\n Got getpreset request");
    GetPreset reply;
    reply.SetParameter("path", _deviceState->GetPresetInfo().c_str());
    reply.SetParameter("isdirty", "False");
    BuildAndSendMessage(connection, reply, false);
}

void DeviceStateService::ReplyMute(ConnectionHandle connection, bool on) {
    DoMute(connection, on, false);
}

void DeviceStateService::SendSetMute(ConnectionHandle connection, bool on) {
    DoMute(connection, on, true);
}

// Shared by ReplyMute and SendSetMute, which differ only in isCommand, so both directions spell
// the parameter the same way.
void DeviceStateService::DoMute(ConnectionHandle connection, bool on, bool isCommand) {
    SetMute message;
    message.SetParameter("muteparam", on ? "On" : "Off");
    BuildAndSendMessage(connection, message, isCommand);
}

void DeviceStateService::ReplyLocate(ConnectionHandle connection, bool on) {
    DoLocate(connection, on, false);
}

void DeviceStateService::SendSetLocate(ConnectionHandle connection, bool on) {
    DoLocate(connection, on, true);
}

// Shared by ReplyLocate and SendSetLocate; the state travels as text, and isCommand alone
// separates request from reply.
void DeviceStateService::DoLocate(ConnectionHandle connection, bool on, bool isCommand) {
    SetLocate message;
    message.SetParameter("locatestate", on ? "600000" : "0");
    BuildAndSendMessage(connection, message, isCommand);
}

void DeviceStateService::SendGetPreset(ConnectionHandle connection) {
    g_Log.Echo("\n DeviceStateService::SendGetPreset ");
    BuildAndSendMessage(connection, GetPreset(), true);
}

void DeviceStateService::ReplyGetPreset(ConnectionHandle connection, const std::string&, const std::string&,
                                        bool isDirty) {
    GetPreset reply;
    reply.SetParameter("path", _deviceState->GetPresetInfo().c_str());
    reply.SetParameter("isdirty", isDirty ? "True" : "False");
    BuildAndSendMessage(connection, reply, false);
}

void DeviceStateService::SendListPresets(ConnectionHandle connection) {
    ListPresets message;
    message.SetParameter("command", "presets");
    BuildAndSendMessage(connection, message, true);
}

void DeviceStateService::ReplyListPresets(ConnectionHandle connection, const std::vector<ListPresetsStruct>&) {
    BuildAndSendMessage(connection, ListPresets(), false);
}

void DeviceStateService::SendSetIP(ConnectionHandle connection, const SETIP_SETTINGS& settings) {
    SetIP message;
    BuildSetIP(settings, true, message);
    BuildAndSendMessage(connection, message, true);
}

// Passing false for full limits the reply to the mac, so the other settings are not echoed back.
void DeviceStateService::ReplySetIP(ConnectionHandle connection, const SETIP_SETTINGS& settings) {
    SetIP reply;
    BuildSetIP(settings, false, reply);
    BuildAndSendMessage(connection, reply, false);
}

// The mac is written in every case, the rest only when full is true. With dhcp on, the message
// ends after "dhcp", even if static addresses are filled in. With dhcp off and only ip set, it
// carries mac, dhcp "false" and ip, because empty fields are left out rather than sent as empty
// text.
void DeviceStateService::BuildSetIP(const SETIP_SETTINGS& settings, bool full, SetIP& message) {
    message.SetParameter("mac", FormatMac(settings.mac, '-', true, false).c_str());
    if (!full) return;
    message.SetParameter("dhcp", settings.dhcp ? "true" : "false");
    if (settings.dhcp) return;
    if (!settings.ip.empty()) message.SetParameter("ip", settings.ip.c_str());
    if (!settings.subnetmask.empty()) message.SetParameter("subnetmask", settings.subnetmask.c_str());
    if (!settings.gateway.empty()) message.SetParameter("gateway", settings.gateway.c_str());
}

}  // namespace Tarvinox
