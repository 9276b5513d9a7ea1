#pragma once

// The network sink (domain "network"): writes the host name file, the interface file that
// ifup and ifdown read, and the resolver file, and reports live values as virtual
// properties: the addresses DHCP gave the interfaces with their default gateways, and the
// resolver's name servers and search list. A change of the interface list takes every
// interface down, rewrites the file and brings them up again, and returns only once both
// commands have ended; such changes never overlap. A query never changes the stored data.

#include "BaseConfigSink.h"

class NetworkConfigSink : public BaseConfigSink {
public:
    NetworkConfigSink(const char* name, const char* version);

    /// Properties "hostname", "networks" and "systemDns"; virtual properties "networks"
    /// and "systemDns".
    void mapPropsAndFuncs() override;
};
