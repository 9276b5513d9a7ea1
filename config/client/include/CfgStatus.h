#pragma once

/// Results shared by the bus client and every domain object. Each domain object adds the
/// negative codes of its own range as constants of its class.
struct CfgStatus {
    static constexpr int OK = 0;             ///< done; a change was accepted by the daemon
    static constexpr int NOTHING_TO_DO = 1;  ///< objects without values: nothing to build or read
    static constexpr int REFRESHED = 6;      ///< a refresh took the daemon's values
    static constexpr int FAILED = -1;        ///< failure of the base, the transport or the daemon
    static constexpr int BUILD_FAILED = -5;  ///< the change request could not be built; nothing sent
    static constexpr int PARSE_FAILED = -6;  ///< the daemon's reply was not a JSON object
};
