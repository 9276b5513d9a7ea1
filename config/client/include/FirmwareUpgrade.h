#pragma once

// Firmware installation through the daemon's exec command "fw_upgrade": start, progress
// reports and the switch of the root partition for the next boot.

#include <string>

#include "BaseCfgAPI.h"
#include "cmAPI.h"

class FirmwareUpgrade : public BaseCfgAPI {
public:
    static constexpr int EMPTY_FILE_NAME = -7001;  ///< start() without an image path

    /// Sink name "upgrade"; no refresh.
    explicit FirmwareUpgrade(cmAPI* api);
    /// No bus client.
    FirmwareUpgrade();
    ~FirmwareUpgrade() override;

    /// The object has no values: these do nothing and return 1.
    int buildCommand(std::string& out) override;
    int parseCommand(std::string reply) override;
    int refresh() override;

    /// Starts installing the image at `file`. The daemon's status (0 when it started), -1
    /// when nothing reached it, -7001 for an empty name. The end is reported by broadcasts.
    int start(std::string file);
    /// Makes the daemon broadcast the installation's progress and registers `callback` for
    /// every broadcast of the daemon (replacing the application's earlier callback).
    void setUpdateCallback(cmAPICallback callback);
    /// Selects the other root partition for the next boot: the partition now selected (1
    /// or 2), or -1 when the daemon refused or answered no partition number.
    int swap();
};
