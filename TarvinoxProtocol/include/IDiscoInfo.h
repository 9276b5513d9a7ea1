#pragma once

#include <string>

namespace Tarvinox {

/// What the program tells discovery about itself. The library keeps the pointer given to
/// InitDriver and never owns the object.
class IDiscoInfo {
public:
    /// "classname" of a disco reply.
    virtual std::string ClassName() const = 0;
    /// "name" of a disco reply.
    virtual std::string InstanceName() = 0;
    /// The device's node text; discovery does not read it.
    virtual std::string Node() const = 0;
    /// "devicestate" of a disco reply.
    virtual std::string DeviceState() const = 0;
    /// "guid" of a disco reply; also tells the device's own replies apart.
    virtual std::string GUID() const = 0;
    /// "firmwareversion" of a disco reply.
    virtual std::string FirmwareVersion() const = 0;
    /// "protocolversion" of a disco reply.
    virtual std::string ProtocolVersion() const = 0;
    /// "replyport" of the periodic disco request, a decimal port text.
    virtual std::string ReplyPort() const = 0;

protected:
    ~IDiscoInfo() = default;
};

}  // namespace Tarvinox
