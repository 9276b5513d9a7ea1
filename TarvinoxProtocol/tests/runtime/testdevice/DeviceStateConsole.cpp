/*
 * Matches a line by its first word on the calling thread, then posts a lambda with a copy of the
 * argument that changes the fake state and writes the answer.
 */
#include "DeviceStateConsole.h"

#include <ostream>

#include "FakeDeviceState.h"
#include "IDeviceStateEvents.h"
#include "ITarvinoxDriver.h"

namespace testdevice {

namespace {

/// True when `line` is `word` alone or `word`, a blank and an argument, which goes to
/// `argument`.
bool Split(const std::string& line, const std::string& word, std::string& argument) {
    if (line == word) {
        argument.clear();
        return true;
    }
    // The blank is compared too, so "devicestates" is no match. For "devicestate Idle" the first
    // 12 characters match and the argument is "Idle".
    if (line.compare(0, word.size() + 1, word + " ") != 0) return false;
    argument = line.substr(word.size() + 1);
    return true;
}

}  // namespace

DeviceStateConsole::DeviceStateConsole(Tarvinox::ITarvinoxDriver& driver, FakeDeviceState& deviceState,
                                       std::ostream& out)
    : _driver(driver), _deviceState(deviceState), _out(out) {}

bool DeviceStateConsole::Handle(const std::string& line) {
    std::string argument;
    if (Split(line, "devicestate", argument)) {
        _driver.Post([this, argument]() {
            _deviceState.SetState(argument);
            // The new state is stored first, so a handler that reads it back sees the new text.
            // Events() is null until a handler has been set.
            if (_deviceState.Events() != nullptr) _deviceState.Events()->OnDeviceStateChanged(argument.c_str());
            _out << "device state " << argument << std::endl;
        });
        return true;
    }
    if (Split(line, "presetinfo", argument)) {
        _driver.Post([this, argument]() {
            _deviceState.SetPresetInfo(argument);
            _out << "preset info " << argument << std::endl;
        });
        return true;
    }
    // Any other argument falls through to false, and ConsoleCommands then reports an unknown
    // command.
    if (Split(line, "setip", argument) && (argument == "accept" || argument == "refuse")) {
        _driver.Post([this, argument]() {
            _deviceState.SetAcceptSetIP(argument == "accept");
            _out << "setip answer " << argument << std::endl;
        });
        return true;
    }
    return false;
}

}  // namespace testdevice
