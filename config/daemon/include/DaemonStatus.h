#pragma once

/// Results of the sink registry's own operations (addHandler, removeHandler,
/// isRegisteredSink, resetConfig, validateConfig).
struct RegistryStatus {
    static constexpr int Done = 0;
    static constexpr int Failed = -1;
};

/// Results of a configuration change: the registry's processConfig and the bus method
/// updateConfig. Whatever the result, the members that were applied are in the in-memory
/// document and in the stored file.
struct UpdateStatus {
    static constexpr int Applied = 0;         ///< every member was applied
    static constexpr int Failed = -1;         ///< the text is not JSON, or the file was not written
    static constexpr int PartlyApplied = -2;  ///< some member was unknown, refused or failed
};

/// Results of an exec command (processExec, processCommand, validateCommand, handlers).
struct ExecStatus {
    static constexpr int Done = 0;
    static constexpr int Failed = -1;
};
