/*
 * Drives Asio event loops from the test's own thread and talks to them through raw system sockets,
 * so that both ends of a connection can run without a second thread. The socket classes queue or
 * record data and do their I/O inside Pump(), which returns at once; a test calls it from the
 * predicate it hands to RunUntil, and loop and socket then take turns. Both classes build their
 * addresses with FillAddress. Shell commands go through RunCommand, which also makes the
 * certificate files, and setup failures are thrown as exceptions with the system's or the
 * command's own text.
 */
#include "TransportTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace transporttest {

namespace {

// Returns the length that goes with the family, which bind, connect and sendto need beside the
// pointer. The storage is cleared first because not each field is set below. An IPv4 address comes
// from Asio as a number in host order and is swapped here; IPv6 bytes are already in network order
// and are copied as they are.
socklen_t FillAddress(const boost::asio::ip::address& address, uint16_t port, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (address.is_v4()) {
        sockaddr_in& in = reinterpret_cast<sockaddr_in&>(storage);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(address.to_v4().to_uint());
        return sizeof in;
    }
    sockaddr_in6& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    const auto bytes = address.to_v6().to_bytes();
    std::memcpy(&in6.sin6_addr, bytes.data(), bytes.size());
    // Carries the interface of a link-local address; without it the kernel could not tell which
    // link is meant.
    in6.sin6_scope_id = address.to_v6().scope_id();
    return sizeof in6;
}

std::string AddressText(const sockaddr_storage& storage) {
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const sockaddr_in& in = reinterpret_cast<const sockaddr_in&>(storage);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(in.sin_port));
    }
    const sockaddr_in6& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(in6.sin6_port));
}

}  // namespace

bool RunUntil(std::initializer_list<boost::asio::io_context*> loops, const std::function<bool()>& done,
              std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is tested before the clock, so a result that arrives in the last round
        // still counts and a zero timeout still gets one check.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        for (boost::asio::io_context* loop : loops) {
            // A loop that ran out of work is stopped, and run_for would return at once without
            // this restart.
            loop->restart();
            loop->run_for(2ms);
        }
        // Loops without work return from run_for early; the pause keeps this from spinning at full
        // speed.
        std::this_thread::sleep_for(1ms);
    }
}

bool RunUntil(boost::asio::io_context& loop, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return RunUntil({&loop}, done, timeout);
}

void RunFor(boost::asio::io_context& loop, std::chrono::milliseconds duration) {
    RunUntil(loop, []() { return false; }, duration);
}

uint16_t NextPort() {
    // Shared by the whole process: the first call gives 5301 and later calls count on from there,
    // stepping over 4197.
    static uint16_t next = 5300;
    if (++next == 4197) ++next;
    return next;
}

int RunCommand(const std::string& command, std::string* output) {
    // The redirection is added to the end of the text, so in a list such as "a; b" it covers b
    // alone.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), got);
    // Reading to the end comes first, since a child with more output than the pipe holds would
    // block while pclose waits for it.
    const int status = pclose(pipe);
    if (output) *output = text;
    // A command ended by a signal gives -1, as does a failed popen, which leaves `output`
    // untouched.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The iterator holds a descriptor of its own on the folder while counting, so compare two counts
// with each other and not with a fixed number.
std::size_t OpenDescriptorCount() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

PlainClient::PlainClient(const boost::asio::ip::address& address, uint16_t port,
                         const std::optional<boost::asio::ip::address>& source) {
    sockaddr_storage storage;
    const socklen_t length = FillAddress(address, port, storage);
    _fd = ::socket(storage.ss_family, SOCK_STREAM, 0);
    if (_fd >= 0 && source) {
        sockaddr_storage from;
        // Port 0 lets the system choose the source port; only the address is fixed.
        const socklen_t fromLength = FillAddress(*source, 0, from);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&from), fromLength) != 0) {
            // The text is taken before close, which may change errno. The destructor does not run
            // for a constructor that throws, so the descriptor is closed here.
            const std::string error = std::strerror(errno);
            ::close(_fd);
            throw std::runtime_error("bind: " + error);
        }
    }
    if (_fd < 0 || ::connect(_fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    }
    ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
}

PlainClient::~PlainClient() {
    if (_fd >= 0) ::close(_fd);
}

void PlainClient::Send(const std::string& bytes) { _outgoing += bytes; }

// Sends until the kernel takes no more, keeping the unsent tail for the next call. MSG_NOSIGNAL
// turns a write to a closed peer into an error instead of a SIGPIPE that would end the test
// process. A send error only ends the loop; whether the peer is gone is decided by the reads.
bool PlainClient::Pump() {
    while (!_outgoing.empty()) {
        const ssize_t sent = ::send(_fd, _outgoing.data(), _outgoing.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        _outgoing.erase(0, static_cast<std::size_t>(sent));
    }
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::recv(_fd, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            _received.append(buffer.data(), static_cast<std::size_t>(got));
            continue;
        }
        // Zero is an orderly close, and an error other than "nothing to read yet", such as a
        // reset, counts as closed too. Bytes read before that stay in _received.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) _peerClosed = true;
        break;
    }
    return !_peerClosed;
}

DatagramCapture::DatagramCapture(bool ipv6, uint16_t port, const std::optional<boost::asio::ip::address>& bindAddress)
    : _port(port) {
    _fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage;
    const boost::asio::ip::address wildcard =
        ipv6 ? boost::asio::ip::address(boost::asio::ip::address_v6::any()) : boost::asio::ip::address_v4::any();
    const socklen_t length = FillAddress(bindAddress.value_or(wildcard), port, storage);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
    }
    // The kernel reports a datagram's destination only when asked, so packet information is turned
    // on for either family; Pump() reads it. The group is joined with interface index 0, which
    // leaves the choice of interface to the system.
    if (ipv6) {
        ::setsockopt(_fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
        ipv6_mreq group{};
        inet_pton(AF_INET6, "ff02::1", &group.ipv6mr_multiaddr);
        if (::setsockopt(_fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group) != 0) {
            throw std::runtime_error(std::string("join: ") + std::strerror(errno));
        }
    } else {
        ::setsockopt(_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        ::setsockopt(_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    }
    ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
}

DatagramCapture::~DatagramCapture() { ::close(_fd); }

void DatagramCapture::Pump() {
    for (;;) {
        std::array<char, 65536> buffer;
        std::array<char, 512> control;
        // recvmsg overwrites the name and control lengths, so the header is built anew for each
        // datagram.
        sockaddr_storage sender{};
        iovec vector{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t got = ::recvmsg(_fd, &message, 0);
        // An empty datagram gives 0 and is recorded; only a negative result, normally "nothing
        // waiting", ends the loop.
        if (got < 0) return;
        Datagram datagram;
        datagram.bytes.assign(buffer.data(), static_cast<std::size_t>(got));
        datagram.sender = AddressText(sender);
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            char text[INET6_ADDRSTRLEN] = {};
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                const in_pktinfo* info = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(header));
                inet_ntop(AF_INET, &info->ipi_addr, text, sizeof text);
                datagram.destination = text;
            } else if (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_PKTINFO) {
                const in6_pktinfo* info = reinterpret_cast<const in6_pktinfo*>(CMSG_DATA(header));
                inet_ntop(AF_INET6, &info->ipi6_addr, text, sizeof text);
                datagram.destination = text;
            }
        }
        _datagrams.push_back(datagram);
    }
}

void DatagramCapture::SendTo(const std::string& bytes, const boost::asio::ip::address& address, uint16_t port) {
    sockaddr_storage storage;
    const socklen_t length = FillAddress(address, port, storage);
    if (::sendto(_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&storage), length) < 0) {
        throw std::runtime_error(std::string("sendto: ") + std::strerror(errno));
    }
}

bool WaitForIpv6LinkLocal() {
    // /proc/net/if_inet6: address, index, prefix length, scope, flags, name. Scope 0x20 is
    // link-local; flag 0x40 marks an address still under duplicate address detection.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        // Opened again each round, because the table changes as detection ends.
        std::ifstream table("/proc/net/if_inet6");
        std::string address, index, prefix, scope, flags, name;
        while (table >> address >> index >> prefix >> scope >> flags >> name) {
            // Flags are hexadecimal text: "c0" has 0x40 set and keeps the wait going, while "80"
            // has not and ends it.
            if (name == "eth0" && scope == "20" && (std::stoul(flags, nullptr, 16) & 0x40) == 0) return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TestCertificates::TestCertificates() {
    cert = _folder / "cert.pem";
    key = _folder / "key.pem";
    dh = _folder / "dh.pem";
    Make(cert, key, "device-one");
    std::string output;
    // Naming the ffdhe2048 group uses fixed parameters, which spares the slow search for a prime.
    if (RunCommand("openssl genpkey -genparam -algorithm DH -pkeyopt dh_param:ffdhe2048 -out " + dh, &output) != 0) {
        throw std::runtime_error("openssl genpkey: " + output);
    }
}

// The names go into the shell command unquoted, so they must hold no spaces or shell characters.
// -nodes leaves the key without a passphrase, so nothing prompts for one.
void TestCertificates::Make(const std::string& certFile, const std::string& keyFile, const std::string& commonName) {
    std::string output;
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=" + commonName + " -keyout " + keyFile + " -out " + certFile;
    if (RunCommand(command, &output) != 0) throw std::runtime_error("openssl req: " + output);
}

}  // namespace transporttest
