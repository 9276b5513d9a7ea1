/*
 * Takes the place of the syslog daemon by binding a datagram socket at /dev/log. The constructor
 * claims that path, receive() collects datagrams from the socket, and parse() splits each into
 * priority, identity and text. The destructor closes the socket and removes the path.
 */
#include "SyslogListener.h"

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include "SandboxGuard.h"

namespace zqtest {

namespace {
const char* const kLogSocket = "/dev/log";
}

SyslogListener::SyslogListener() {
    if (!inSandbox()) throw std::runtime_error("SyslogListener binds /dev/log: sandbox only");
    // bind() fails on a path that already exists, even a stale socket.
    unlink(kLogSocket);
    _socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, kLogSocket, sizeof address.sun_path - 1);
    if (_socket < 0 || bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error(std::string("cannot listen on /dev/log: ") + strerror(errno));
}

SyslogListener::~SyslogListener() {
    if (_socket >= 0) close(_socket);
    unlink(kLogSocket);
}

std::vector<SyslogRecord> SyslogListener::receive(size_t atLeast, int timeoutMs) {
    std::vector<SyslogRecord> records;
    pollfd p = {_socket, POLLIN, 0};
    // The timeout starts afresh for each datagram, so the whole call may take longer than
    // timeoutMs; fewer records than asked for come back when one wait runs out.
    while (records.size() < atLeast && poll(&p, 1, timeoutMs) > 0) {
        char buffer[4096];
        ssize_t n = recv(_socket, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        records.push_back(parse(std::string(buffer, static_cast<size_t>(n))));
    }
    return records;
}

SyslogRecord SyslogListener::parse(const std::string& datagram) {
    SyslogRecord r;
    r.raw = datagram;
    if (datagram.size() < 3 || datagram[0] != '<') return r;
    size_t close = datagram.find('>');
    if (close == std::string::npos) return r;
    int pri = std::stoi(datagram.substr(1, close - 1));
    // For "<14>" the facility is 8 (LOG_USER, still shifted as in syslog.h) and the priority 6
    // (LOG_INFO).
    r.facility = pri & LOG_FACMASK;
    r.priority = LOG_PRI(pri);
    // After the priority: a 15-character time stamp and one blank, then "IDENT: TEXT"
    // (or "IDENT[pid]: TEXT").
    size_t identStart = close + 1 + 16;
    // In "<14>Jan  1 00:00:00 app[7]: hi" the identity starts at 20 and the colon is at 26, giving
    // "app" and "hi".
    size_t colon = datagram.find(": ", identStart);
    if (identStart > datagram.size() || colon == std::string::npos) return r;
    r.identity = datagram.substr(identStart, colon - identStart);
    size_t bracket = r.identity.find('[');
    if (bracket != std::string::npos) r.identity.erase(bracket);
    r.text = datagram.substr(colon + 2);
    return r;
}

}  // namespace zqtest
