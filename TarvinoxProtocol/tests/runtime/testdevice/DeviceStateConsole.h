#pragma once

#include <iosfwd>
#include <string>

namespace Tarvinox {
class ITarvinoxDriver;
}

namespace testdevice {

class FakeDeviceState;

/// The console lines of the device state, each carried out on the IO thread:
///   devicestate TEXT      the state becomes TEXT and is reported to the library
///   presetinfo [TEXT]     the current preset's path becomes TEXT
///   setip accept|refuse   how requests for new network settings are answered
/// Each writes one line to the output once it is done.
class DeviceStateConsole {
public:
    /// Nothing is owned; all must outlive the console.
    DeviceStateConsole(Tarvinox::ITarvinoxDriver& driver, FakeDeviceState& deviceState, std::ostream& out);

    /// True when the line was one of these.
    bool Handle(const std::string& line);

private:
    Tarvinox::ITarvinoxDriver& _driver;
    FakeDeviceState& _deviceState;
    std::ostream& _out;
};

}  // namespace testdevice
