#pragma once

// The galvesk the hostile-neighbour benchmark runs beside its peers: where it listens, and
// what the kernel shows of the connections made to it (everything runs over loopback in
// one network namespace, so both ends of each connection are in view).

#include <cstdint>
#include <set>
#include <string>

namespace hostile {

extern const char* const kAddress;
/// galvesk's default listener, for connections and datagrams.
constexpr uint16_t kPort = 4197;

/// The bytes galvesk's connections have received and it has not read yet (the receive
/// queues of its established connections), but for the connection from `ignoredPort`.
uint64_t UnreadBytes(uint16_t ignoredPort);
/// The ports of the peers whose connections galvesk still holds established: a connection
/// it closed is left out at once, even while its peer has not read up to the close.
std::set<uint16_t> EstablishedPeerPorts();
/// The local port of socket `fd`.
uint16_t LocalPort(int fd);
/// Whether a reply (from its start) carries an error: an "@Error" reply or an "error" member.
bool CarriesError(const std::string& reply);

}  // namespace hostile
