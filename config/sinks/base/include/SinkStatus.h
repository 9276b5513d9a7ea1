#pragma once

/// Results of the sink operations the daemon interprets (resetConfig, vGet, get, and the
/// handlers they call). The daemon treats any other value as unhandled.
struct SinkStatus {
    static constexpr int Success = 0;      ///< done
    static constexpr int Omitted = 1;      ///< the sink chose not to act
    static constexpr int Failed = -1;      ///< the sink tried and failed
    static constexpr int UnknownKey = -4;  ///< not a (virtual) property of the sink
};
