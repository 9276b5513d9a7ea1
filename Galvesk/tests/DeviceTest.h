#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "JSONStorage.h"
#include "MessageSignalData.h"
#include "ServiceRecorder.h"
#include "TestGalvesk.h"

namespace galvesktest {

/// Galvesk with its handler, preset and console members open to the tests.
class DeviceGalvesk : public TestGalvesk {
public:
    using TestGalvesk::TestGalvesk;

    using Galvesk::_deviceStatus;
    using Galvesk::_firmwareTargets;
    using Galvesk::_firmwareInfo;
    using Galvesk::_firmwareManifests;
    using Galvesk::_firmwareVersion;
    using Galvesk::_presetInfo;
    using Galvesk::_putFileConnection;
    using Galvesk::_putFileName;
    using Galvesk::_putFilePath;
    using Galvesk::_recallPresetPath;
    using Galvesk::_storePresetPath;
    using Galvesk::RunPendingAction;
    using Galvesk::SendConsolePutFile;
    using Galvesk::SendFirmwareFiles;
};

/// The model the device tests serve: the device object at the default
/// descriptor-device-path, plus one free parameter.
inline const char* const kTestModel =
    R"({"commonConfig":{"devicestate":"","presetinfo":"","fwversion":"","name":"dev"},"x":{"y":"1"}})";

/// A device with the default settings, in a fresh working directory with Device/Presets
/// made, serving kTestModel over the recording services.
class DeviceTest : public SettingsTest {
protected:
    DeviceTest() {
        _device.StartStore();
        _device.SetDefaultVars();
        _device.SetStorage(&_storage);
        std::filesystem::create_directories("Device/Presets");
    }

    /// The model's value at `path`, or "<none>".
    std::string Value(const char* path) {
        std::string value;
        return _storage.GetValueForPath(path, "n", value, Tarvinox::kNoConnection) ? value : "<none>";
    }

    /// Hands `message` to `handler` as received on `connection`, and deletes it.
    template <typename Handler>
    void Deliver(Handler handler, Tarvinox::Message* message, Tarvinox::ConnectionHandle connection) {
        Tarvinox::MessageSignalData data(connection, true, message->CommandName(), message, nullptr);
        (_device.*handler)(data);
        delete message;
    }

    ServiceDriver _services;
    Tarvinox::ConnectionHandle const _peer = reinterpret_cast<Tarvinox::ConnectionHandle>(0x10);
    Tarvinox::ConnectionHandle const _other = reinterpret_cast<Tarvinox::ConnectionHandle>(0x20);
    DeviceGalvesk _device{&_services};
    Tarvinox::JSONStorage _storage{nullptr, kTestModel};
};

}  // namespace galvesktest
