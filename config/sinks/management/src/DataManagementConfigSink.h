#pragma once

// The data-management sink (domain "management"). The domain's work - export, import,
// resets, SSH debug access, log level, firmware upgrade - is done by the daemon's exec
// commands; this sink only prepares the folder of the SSH debug key and otherwise answers
// with constants. A change is accepted and stores nothing.

#include "BaseConfigSink.h"

class DataManagementConfigSink : public BaseConfigSink {
public:
    DataManagementConfigSink(const char* name, const char* version);

    /// Every text is accepted (0); the schema file is not read.
    int validateConfig(const char* text) override;
    /// Nothing reaches `stored`; 0.
    int processConfig(Json::Value& change, Json::Value& stored) override;
    /// SinkStatus::Omitted; `out` is left alone.
    int vGet(Json::Value& stored, const char* member, Json::Value& out) override;
    /// SinkStatus::Omitted; `out` is left alone.
    int get(Json::Value& stored, const char* member, Json::Value& out) override;
    /// No handlers, so initialize answers SinkStatus::Omitted.
    void mapPropsAndFuncs() override;
};
