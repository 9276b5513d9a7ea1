#pragma once

#include <iosfwd>
#include <string>

namespace testdevice {

/// The console line "connect UUID ADDRESS PORT": opens a connection to the peer UUID at
/// ADDRESS and PORT unless the device already has one it opened (the driver's
/// GetGUIDConnection, MakeNewConnection), on the library's IO thread. Answers one of
///   "connecting to UUID", "already connected to UUID", "cannot connect to UUID",
///   "usage: connect UUID ADDRESS PORT".
class ConnectCommand {
public:
    /// False, with nothing written, for a line that is not a connect line.
    static bool Handle(const std::string& line, std::ostream& out);
};

}  // namespace testdevice
