#pragma once

// The bus client of the configuration daemon: how applications and domain objects reach
// the daemon. getCMApi() hands every caller of a process the same client.

#include <string>

class ICfgAPI;

/// Receives each broadcast of the daemon, on the client's dispatch thread.
typedef void (*cmAPICallback)(std::string message);

class cmAPI {
public:
    /// The process's one bus client; the first call connects to the system bus and blocks
    /// until the daemon answers, asking once a second. Null, for this and every later
    /// call, when the bus refuses the process access to the daemon (it is not root). Safe
    /// to call from any thread.
    static cmAPI* instance();

    /// Removed operations: log an error and return -1; `response` is not touched.
    virtual int get(std::string tree, std::string data, std::string& response) = 0;
    virtual int set(std::string tree, std::string data, std::string& response) = 0;
    virtual int exec(std::string cmd, std::string path, std::string params,
                     std::string& response) = 0;

    /// Registers `callback` for every broadcast (replacing any earlier one) and starts the
    /// dispatch thread once. `event` and `filter` are not used. Returns 0.
    virtual int eventSubscription(std::string event, std::string filter,
                                  cmAPICallback callback) = 0;
    /// Waits until the dispatch thread has ended; the join's result (ESRCH when none runs).
    virtual int coastApp() = 0;
    /// Sends the object's change request. 0 when the daemon applied it (the object is then
    /// refreshed), -5 when it could not be built, -1 when the daemon refused it.
    virtual int set(ICfgAPI* object) = 0;
    /// Sends a query; `tree` is replaced by the reply without tabs and line feeds. Returns 0.
    virtual int get(std::string& tree) = 0;
    /// Runs one exec command; `status` and `response` receive the daemon's reply. 0 when
    /// the daemon reported status 0, else -1.
    virtual int exec(int& status, std::string cmd, std::string path, std::string params,
                     std::string& response) = 0;
    /// CRC-32 of the stored configuration document as decimal text; empty on failure.
    virtual std::string checksum() = 0;

protected:
    ~cmAPI() = default;  ///< never deleted through this interface
};

/// The library's entry point: cmAPI::instance().
extern "C" cmAPI* getCMApi();
