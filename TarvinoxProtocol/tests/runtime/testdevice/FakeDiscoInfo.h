#pragma once

#include <string>

#include "IDiscoInfo.h"

namespace testdevice {

/// What the test device tells discovery about itself: fixed texts.
class FakeDiscoInfo : public Tarvinox::IDiscoInfo {
public:
    std::string ClassName() const override;
    std::string InstanceName() override;
    std::string Node() const override;
    std::string DeviceState() const override;
    std::string GUID() const override;
    std::string FirmwareVersion() const override;
    std::string ProtocolVersion() const override;
    std::string ReplyPort() const override;
};

}  // namespace testdevice
