#include "FakeDiscoInfo.h"

namespace testdevice {

std::string FakeDiscoInfo::ClassName() const {
    return "testdevice";
}

std::string FakeDiscoInfo::InstanceName() {
    return "testdevice";
}

std::string FakeDiscoInfo::Node() const {
    return "500";
}

std::string FakeDiscoInfo::DeviceState() const {
    return "Running";
}

std::string FakeDiscoInfo::GUID() const {
    return "{01234567-89ab-cdef-0123-456789abcdef}";
}

std::string FakeDiscoInfo::FirmwareVersion() const {
    return "1.0.0";
}

std::string FakeDiscoInfo::ProtocolVersion() const {
    return "1.0";
}

std::string FakeDiscoInfo::ReplyPort() const {
    return "4197";
}

}  // namespace testdevice
