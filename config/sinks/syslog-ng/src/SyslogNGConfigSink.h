#pragma once

// The remote-logging sink: the "syslog-ng" domain of the configuration document, turned
// into a syslog-ng fragment that forwards the log to one server and a logrotate fragment.
// The device's own syslog-ng and logrotate configurations include both; no service is
// restarted here.

#include <string>

#include "BaseConfigSink.h"

class SyslogNGConfigSink : public BaseConfigSink {
public:
    SyslogNGConfigSink(const char* name, const char* version);

    /// Removes the syslog-ng fragment (the logrotate fragment stays); 0 in every case.
    int resetConfig() override;
    /// "destination", "logrotate"; no virtual property.
    void mapPropsAndFuncs() override;
};

/// Property handler of "destination": stores the last entry of the list (none when its
/// "ip" is "0.0.0.0") and writes its forwarding rule. 0; -1 when an entry holds a value
/// that cannot go into the rule, or when the rule is not written (the files of its TLS
/// mode missing, the write failed): the stored destination then stays as it was.
int destination(Json::Value& stored, Json::Value& value, IConfigSink* sink, ...);
/// Property handler of "logrotate": stores the list of paths and writes the logrotate
/// fragment. 0; -1 when a path cannot go into the fragment, or when the fragment cannot be
/// written: the stored paths then stay as they were.
int logrotate(Json::Value& stored, Json::Value& value, IConfigSink* sink, ...);

/// Merges `entry` into the member `name` of `stored`, when that member exists and is not
/// null: "destination" holds `entry` alone (nothing for the ip "0.0.0.0"), "logrotate"
/// becomes a copy of `entry`.
void syncJson(Json::Value& stored, const Json::Value& entry, const std::string& name);
