#pragma once

namespace Tarvinox {

/// The discovery service as the driver hands it out. Its enumerations choose what a disco
/// request asks for and why a connection is left.
class IDiscoveryService {
public:
    /// The parameter a disco request asks for (see Disco::ParameterFor). The values the
    /// protocol never assigned, and every value above DISCO_GUID, ask for nothing.
    enum DISCO_PARAM {
        DISCO_OSTRELVERSION = 0,
        DISCO_NOT_ASSIGNED_1 = 1,
        DISCO_IP = 2,
        DISCO_PORT = 3,
        DISCO_NAME = 4,
        DISCO_PATH = 5,
        DISCO_MAC = 6,
        DISCO_CLASSNAME = 7,
        DISCO_NOT_ASSIGNED_8 = 8,
        DISCO_SUBNETMASK = 9,
        DISCO_GATEWAY = 10,
        DISCO_DHCP = 11,
        DISCO_DEVICESTATE = 12,
        DISCO_GUID = 13,
    };

    /// The "reason" of a goodbye (see Goodbye::SetReason); GOODBYE_NO_REASON sends none.
    enum GOODBYE_REASON {
        GOODBYE_NO_REASON = 0,
        GOODBYE_KEEPALIVETIMEOUT = 1,
        GOODBYE_REBOOTING = 2,
        GOODBYE_BUSY = 3,
        GOODBYE_SHUTDOWN = 4,
    };

protected:
    ~IDiscoveryService() = default;
};

}  // namespace Tarvinox
