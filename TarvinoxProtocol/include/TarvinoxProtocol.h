#pragma once

#include <memory>

#include "IConnectionContextOwner.h"
#include "IProtocol.h"

namespace Tarvinox {

/// The line framing of received text: one line per ReceiveMessage call, resumable across
/// packets of a connection; each complete, well-formed line goes to MessageReceived. A
/// datagram is framed on its own (its end ends the line) and only its first line counts.
class TarvinoxProtocol : public IProtocol {
public:
    /// Consumes one line of a TCP packet (up to and including its line feed, or all of the
    /// data while the line is open) and reports the count in packet.result; a datagram is
    /// consumed whole. Requires an owner.
    void ReceiveMessage(IOstrelSignals::Packet& packet) override;
    /// The keeper of the parse states; null to detach.
    void SetConnectionContextOwner(IConnectionContextOwner* owner) { _connectionContextOwner = owner; }

private:
    IConnectionContextOwner* _connectionContextOwner = nullptr;  ///< not owned
    /// The state of the last line completed on a connection, made as new, for the next one.
    std::unique_ptr<JsonParam::Context> _spareLineState;
};

}  // namespace Tarvinox
