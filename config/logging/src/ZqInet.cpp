/*
 * Turns host names and address texts into binary addresses and back. IPv4 addresses stay in
 * network byte order throughout, in arguments and results alike. A failed name lookup, or text
 * that zqInetAddr cannot parse, gives 0.
 */
#include "ZqInet.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kMappedTextMax = 40;

}  // namespace

uint32_t zqGetHostByName(const char* name) {
    if (!name) return 0;
    struct addrinfo* answers = nullptr;
    if (getaddrinfo(name, nullptr, nullptr, &answers) != 0) return 0;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    uint32_t first = 0;
    bool found = false;
    // Takes the first IPv4 address that is not loopback and falls back to loopback: the answers
    // loopback, A, B give A, and loopback alone gives loopback.
    for (struct addrinfo* a = answers; a; a = a->ai_next) {
        // Only IPv4 answers carry an address of this width; the others are passed over.
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        const uint32_t address = reinterpret_cast<struct sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        if (!found) {
            first = address;
            found = true;
            if (first != loopback) break;
        } else if (address != loopback) {
            first = address;
            break;
        }
    }
    freeaddrinfo(answers);
    return first;
}

int zqGetHostName(char* buffer, size_t size) {
    if (!buffer) return -1;
    return gethostname(buffer, size);
}

char* zqInetNtoa(uint32_t address, char* buffer) {
    if (!buffer) return nullptr;
    struct in_addr in = {};
    in.s_addr = address;
    inet_ntop(AF_INET, &in, buffer, ZQ_INET_TEXT_SIZE);
    return buffer;
}

uint32_t zqInetAddr(const char* text) {
    struct in_addr in = {};
    if (!text || inet_aton(text, &in) == 0) return 0;
    return in.s_addr;
}

int zqInetPtonLoose(int family, const char* text, void* destination) {
    if (!text || !destination) return 0;
    if (family == AF_INET) {
        if (inet_pton(AF_INET, text, destination) == 1) return 1;
        // inet_pton wants four decimal parts; inet_aton also accepts fewer parts, octal and
        // hexadecimal.
        return inet_aton(text, static_cast<struct in_addr*>(destination)) != 0 ? 1 : 0;
    }
    if (family == AF_INET6) {
        // Native IPv6 text is tried first; IPv4 text fails there and is stored as an IPv4-mapped
        // address through the prefixed copy.
        if (inet_pton(AF_INET6, text, destination) == 1) return 1;
        if (strlen(text) > kMappedTextMax) return 0;
        // sizeof counts the literal's terminator, so 8 + 40 bytes hold the 7-character prefix, 40
        // characters and the end.
        char mapped[sizeof "::ffff:" + kMappedTextMax];
        snprintf(mapped, sizeof mapped, "::ffff:%s", text);
        return inet_pton(AF_INET6, mapped, destination) == 1 ? 1 : 0;
    }
    return 0;
}
