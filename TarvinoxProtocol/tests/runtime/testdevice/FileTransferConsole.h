#pragma once

#include <iosfwd>
#include <string>

namespace Tarvinox {
class ITarvinoxDriver;
}

namespace testdevice {

class FakeDeviceState;

/// The console lines of file transfer, each carried out on the IO thread over the
/// connection the connect line opened to the peer UUID:
///   putfile UUID LOCAL REMOTE [BLOCKSIZE]   sends the local file to the peer as REMOTE
///   getfile UUID REMOTE LOCAL [BLOCKSIZE]   fetches the peer's file REMOTE into LOCAL
///   fwupdate refusal TEXT                   firmware update mode is refused with TEXT
/// A transfer line answers "putfile started LOCAL" or "getfile started REMOTE", "putfile
/// refused LOCAL" or "getfile refused LOCAL" when it cannot be set up, "not connected to
/// UUID" while the connection is not up, or its usage. Each "putfile" or "getfile" reply
/// of a peer is written as "file reply: " and the line.
class FileTransferConsole {
public:
    /// Nothing is owned; all must outlive the console. The driver's file transfer
    /// service must exist.
    FileTransferConsole(Tarvinox::ITarvinoxDriver& driver, FakeDeviceState& deviceState, std::ostream& out);

    /// True when the line was one of these.
    bool Handle(const std::string& line);

private:
    /// Sets up and announces one transfer; the answer goes to the output.
    void Transfer(bool put, const std::string& uuidText, const std::string& from, const std::string& to,
                  uint32_t blockSize);

    Tarvinox::ITarvinoxDriver& _driver;
    FakeDeviceState& _deviceState;
    std::ostream& _out;
};

}  // namespace testdevice
