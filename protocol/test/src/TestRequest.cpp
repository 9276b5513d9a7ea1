/*
 * Supplies one fixed HTTP POST, whose 26-byte body matches its Content-Length, for socket tests to
 * send.
 */
#include <cstring>

#include "InterfaceTests.h"

namespace {

// The Host line names 127.0.0.1:8081 whatever address the test uses.
const char kRequest[] =
    "POST / HTTP/1.0\r\n"
    "Host: 127.0.0.1:8081\r\n"
    "AS2-From: v3c\r\n"
    "AS2-To: v3d\r\n"
    "Message-Id: 20011107000001\r\n"
    "Subject: TEST\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Length: 26\r\n\r\n"
    "abcdefghijklmnopqrstuvwxyz";

}  // namespace

// `area` must hold the whole request; the terminator is neither copied nor counted.
unsigned int CopyTestRequest(unsigned char* area) {
    std::memcpy(area, kRequest, sizeof kRequest - 1);
    return sizeof kRequest - 1;
}
