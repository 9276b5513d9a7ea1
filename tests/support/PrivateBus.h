#pragma once

struct DBusConnection;

namespace zqtest {

/// A connection of its own to the system bus (sandbox tests and benchmarks): it plays
/// another local process, and what it reads never reaches the process's other connections.
class PrivateBus {
public:
    /// Connects; throws std::runtime_error with the bus library's reason when it cannot.
    PrivateBus();
    /// Closes the connection.
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    /// The libdbus connection, open while this object lives.
    DBusConnection* get() const { return _bus; }

private:
    DBusConnection* _bus = nullptr;
};

}  // namespace zqtest
