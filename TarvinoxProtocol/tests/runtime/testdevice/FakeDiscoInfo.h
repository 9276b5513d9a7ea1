#pragma once

#include <string>

#include "IDiscoInfo.h"

namespace testdevice {

/// What the test device tells discovery about itself: its class, name and GUID as given,
/// and fixed texts.
class FakeDiscoInfo : public Tarvinox::IDiscoInfo {
public:
    FakeDiscoInfo(std::string className, std::string name, std::string guid);

    std::string ClassName() const override;
    std::string InstanceName() override;
    std::string Node() const override;
    std::string DeviceState() const override;
    std::string GUID() const override;
    std::string FirmwareVersion() const override;
    std::string ProtocolVersion() const override;
    std::string ReplyPort() const override;

private:
    std::string _className;
    std::string _name;
    std::string _guid;
};

}  // namespace testdevice
