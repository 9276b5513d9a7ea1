#pragma once

// Network names and IPv4 address texts of the operating-system layer. Addresses are
// 32-bit values in network byte order.

#include <cstddef>
#include <cstdint>

/// Room a zqInetNtoa buffer needs.
constexpr size_t ZQ_INET_TEXT_SIZE = 16;

/// The first IPv4 address the resolver gives for `name`; when that is 127.0.0.1, the next
/// IPv4 answer that differs from it, if any. 0 when the name is null or has no IPv4
/// address.
uint32_t zqGetHostByName(const char* name);
/// The system's host name call.
int zqGetHostName(char* buffer, size_t size);
/// Writes the dotted text of `address` into `buffer` (ZQ_INET_TEXT_SIZE bytes) and returns
/// it; null without a buffer.
char* zqInetNtoa(uint32_t address, char* buffer);
/// The address of a dotted text, loose forms accepted ("10.1", "0x0a.1.2.3"); 0 when the
/// text is null or invalid.
uint32_t zqInetAddr(const char* text);
/// `family` AF_INET: the strict dotted text, else the loose forms, into a struct in_addr.
/// AF_INET6: an IPv6 text, else "::ffff:" and the text (texts of at most 40 characters),
/// into a struct in6_addr. 1 on success, 0 on failure or any other family.
int zqInetPtonLoose(int family, const char* text, void* destination);
