#pragma once

// Data management through the daemon's exec commands: export and import of the
// configuration, reset to the default or factory configuration, and the daemon's log level.

#include <string>

#include "BaseCfgAPI.h"

class DataManagementCfg : public BaseCfgAPI {
public:
    // Fixed underlying types: a value outside the enumerators is a defined value, refused
    // by the operations, not undefined behaviour.
    enum export_type_t : int { EXPORT_CURRENT = 0, EXPORT_SINK = 1 };
    enum data_reset_t : int { RESET_DEFAULT = 0, RESET_FACTORY = 1 };
    enum logger_level_t : int {
        DMC_FATAL = 1,
        DMC_ERROR = 2,
        DMC_WARNING = 3,
        DMC_INFO = 4,
        DMC_DEBUG = 5,
    };

    /// Sink name "management"; no refresh.
    explicit DataManagementCfg(cmAPI* api);
    /// No bus client.
    DataManagementCfg();
    ~DataManagementCfg() override;

    /// The object has no values: these do nothing and return 1.
    int buildCommand(std::string& out) override;
    int parseCommand(std::string reply) override;
    int refresh() override;

    /// Exports the current configuration to the last inserted USB stick. 0 or -1.
    int exportConfig();
    /// Imports a configuration document (a path, or a file name on a USB stick). 0 or -1.
    int importConfig(std::string file);
    /// Resets the device's configuration; a successful reset reboots the device.
    void reset(data_reset_t kind);
    /// Sets the daemon's log level. 0, or -1 for an unknown level or a refused command.
    int setLogLevel(logger_level_t level);

    /// "current" or "sink"; the empty text for another value.
    const char* ExportConfigToString(export_type_t type);
    /// "default" or "factory"; the empty text for another value.
    const char* resetToString(data_reset_t kind);
};
