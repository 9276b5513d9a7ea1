#pragma once

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

#include "BuildSendMessage.h"
#include "IDeviceStateService.h"
#include "IDeviceStateServiceSignals.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"

namespace Tarvinox {

class IDeviceState;
class SetIP;

/// Answers a peer's questions about the device's state and current preset, hands a
/// request for new network settings to the program, and carries mute, locate and the list
/// of presets. Runs on the IO thread; keeps nothing between messages.
class DeviceStateService : public ISignalObserver<MessageSignalData>,
                           public IGiveMessageMapToMessageReceiver,
                           public IDeviceStateServiceSignals,
                           public IServiceBaseImpl<IDeviceStateService>,
                           public BuildSendMessage {
public:
    /// Neither is owned; both must not be null.
    DeviceStateService(IOstrelLibrary* ostrel, IDeviceState* deviceState);
    ~DeviceStateService() override;
    DeviceStateService(const DeviceStateService&) = delete;
    DeviceStateService& operator=(const DeviceStateService&) = delete;

    /// Answers "getdevicestate", "getpresetinfo" and "setip" commands; replies and the
    /// other words get nothing.
    void SignalRaised(MessageSignalData& data) override;
    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;

    Signal<MessageSignalData>& GetDeviceStateSignal() override { return _getDeviceStateSignal; }
    void SendGetDeviceState(ConnectionHandle connection) override;
    void ReplyGetDeviceState(ConnectionHandle connection) override;
    /// "@getpresetinfo" with the program's preset path and "isdirty" "False"; writes
    /// " Got getpreset request" to standard output first.
    virtual void ReplyGetPresetInfo(ConnectionHandle connection);

    Signal<MessageSignalData>& SetMuteSignal() override { return _setMuteSignal; }
    void ReplyMute(ConnectionHandle connection, bool on) override;
    void SendSetMute(ConnectionHandle connection, bool on) override;

    Signal<MessageSignalData>& SetLocateSignal() override { return _setLocateSignal; }
    void ReplyLocate(ConnectionHandle connection, bool on) override;
    void SendSetLocate(ConnectionHandle connection, bool on) override;

    Signal<MessageSignalData>& GetPresetSignal() override { return _getPresetSignal; }
    /// Writes " DeviceStateService::SendGetPreset " to standard output first.
    void SendGetPreset(ConnectionHandle connection) override;
    void ReplyGetPreset(ConnectionHandle connection, const std::string& name, const std::string& path,
                        bool isDirty) override;

    Signal<MessageSignalData>& ListPresetsSignal() override { return _listPresetsSignal; }
    void SendListPresets(ConnectionHandle connection) override;
    void ReplyListPresets(ConnectionHandle connection, const std::vector<ListPresetsStruct>& presets) override;

    Signal<MessageSignalData>& SetIPSignal() override { return _setIPSignal; }
    void SendSetIP(ConnectionHandle connection, const SETIP_SETTINGS& settings) override;
    void ReplySetIP(ConnectionHandle connection, const SETIP_SETTINGS& settings) override;

    /// "locatestate" "600000" (on) or "0", as a command or a reply.
    void DoLocate(ConnectionHandle connection, bool on, bool isCommand);
    /// "muteparam" "On" or "Off", as a command or a reply.
    void DoMute(ConnectionHandle connection, bool on, bool isCommand);
    /// Fills `message`: "mac"; when `full` also "dhcp", and with DHCP off each of "ip",
    /// "subnetmask" and "gateway" that is not empty.
    static void BuildSetIP(const SETIP_SETTINGS& settings, bool full, SetIP& message);
    /// The settings a "setip" message names: "dhcp" true only for "true" in any case; the
    /// MAC only in the braced form {00-1a-2b-3c-4d-5e}, else zero.
    static SETIP_SETTINGS ReadSetIP(const Message& message);

private:
    /// Hands the request to the program and answers it: always on a reliable connection,
    /// over UDP only when the program took the settings.
    void HandleSetIP(MessageSignalData& data);

    Signal<MessageSignalData> _getDeviceStateSignal;
    boost::signals2::connection _getDeviceStateConnection;
    Signal<MessageSignalData> _setMuteSignal;
    boost::signals2::connection _setMuteConnection;
    Signal<MessageSignalData> _setLocateSignal;
    boost::signals2::connection _setLocateConnection;
    Signal<MessageSignalData> _getPresetSignal;
    boost::signals2::connection _getPresetConnection;
    Signal<MessageSignalData> _listPresetsSignal;
    boost::signals2::connection _listPresetsConnection;
    Signal<MessageSignalData> _setIPSignal;
    boost::signals2::connection _setIPConnection;
    IDeviceState* _deviceState;  ///< the program's; not owned
};

}  // namespace Tarvinox
