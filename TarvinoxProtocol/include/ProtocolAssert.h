#pragma once

namespace Tarvinox {

/// Stops the process on a wiring error that no peer input can reach: writes
/// "<unit>: assertion \"<text>\" failed" to standard error and aborts. Active in every
/// build type.
[[noreturn]] void ProtocolAssertFailed(const char* unit, const char* text);

}  // namespace Tarvinox

/// Checks `condition`; on failure names the source unit ("TarvinoxProtocol/Message") and
/// the broken rule ("value != NULL").
#define PELSTROM_ASSERT(condition, unit, text) \
    ((condition) ? static_cast<void>(0) : ::Tarvinox::ProtocolAssertFailed(unit, text))
