#pragma once

// The 802.1X sink: the "8021x" domain of the configuration document, turned into the one
// network block of the wpa_supplicant configuration, after which the supplicant is
// restarted.

#include "BaseConfigSink.h"

class SecNetConfigSink : public BaseConfigSink {
public:
    SecNetConfigSink(const char* name, const char* version);

    /// "network"; no virtual property.
    void mapPropsAndFuncs() override;
};

/// Property handler of "network": writes the block of the value's method (mode 0600) and
/// stores the value, then restarts the supplicant, which also happens after a value was
/// refused by SecNetValidator (the file is then as it was). Switching 802.1X off restarts
/// nothing. 0; -1 when the method is unknown or the file or the stored data could not take
/// the value, the file and the stored data then as they were.
int network(Json::Value& stored, Json::Value& value, IConfigSink* sink, ...);
