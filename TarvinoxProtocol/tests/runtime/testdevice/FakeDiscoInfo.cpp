/*
 * Returns the three texts given at construction and constants for the rest.
 */
#include "FakeDiscoInfo.h"

#include <utility>

namespace testdevice {

FakeDiscoInfo::FakeDiscoInfo(std::string className, std::string name, std::string guid)
    : _className(std::move(className)), _name(std::move(name)), _guid(std::move(guid)) {}

std::string FakeDiscoInfo::ClassName() const {
    return _className;
}

std::string FakeDiscoInfo::InstanceName() {
    return _name;
}

std::string FakeDiscoInfo::Node() const {
    return "500";
}

std::string FakeDiscoInfo::DeviceState() const {
    // Fixed, so a "devicestate" console line, which changes FakeDeviceState, does not show here.
    return "Running";
}

std::string FakeDiscoInfo::GUID() const {
    return _guid;
}

std::string FakeDiscoInfo::FirmwareVersion() const {
    return "1.0.0";
}

std::string FakeDiscoInfo::ProtocolVersion() const {
    return "1.0";
}

std::string FakeDiscoInfo::ReplyPort() const {
    // Does not follow the port given on the command line.
    return "4197";
}

}  // namespace testdevice
