#pragma once

// The time-service sink (domain "ntp"): turns the stored "server" entries into the chrony
// configuration file and the "keys" entries into the chrony key file (readable by its
// owner only), sets the clock by hand on request, and reports chrony's tracking, sources
// and clients as virtual properties. Each file is rewritten whole, atomically, from the
// stored entries after a change has been merged into them.

#include "BaseConfigSink.h"

class NTPConfigSink : public BaseConfigSink {
public:
    NTPConfigSink(const char* name, const char* version);

    /// Removes everything in the chrony folder; 0. The stored data is not touched.
    int resetConfig() override;
    /// Properties "server" and "keys"; virtual properties "cmd_chronyc_tracking",
    /// "cmd_chronyc_sources" and "cmd_chronyc_clients".
    void mapPropsAndFuncs() override;
};
