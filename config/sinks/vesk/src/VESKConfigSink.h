#pragma once

// The identity sink (domain "vesk"): the device's name, location, venue and description,
// kept in the configuration document only, and two read-only values reported live: the
// serial number and the running system version. It writes no file and runs no command.

#include "BaseConfigSink.h"

class VESKConfigSink : public BaseConfigSink {
public:
    VESKConfigSink(const char* name, const char* version);

    /// Stores every member of `change` under its own name into `stored`; a member whose
    /// value is null, an empty array or an empty object is logged and left out, and the
    /// change then fails (SinkStatus::Failed); 0 otherwise.
    int processConfig(Json::Value& change, Json::Value& stored) override;
    /// SinkStatus::Omitted for every member: the daemon answers from the stored data.
    int get(Json::Value& stored, const char* member, Json::Value& out) override;
    /// Properties "name", "location", "venue", "description"; virtual properties
    /// "serialnumber" and "version".
    void mapPropsAndFuncs() override;
};
