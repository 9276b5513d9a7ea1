/*
 * Plays both ends of one TCP exchange inside the process. TestStreamSockets listens and starts a
 * client thread, which connects and sends the test request; Serve dumps that request and answers
 * it, and the client dumps the reply. The client learns the address from g_uIPAddr and g_usIPPort,
 * so both are set before the thread starts.
 */
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "InterfaceTests.h"
#include "MemDump.h"
#include "SocketHost.h"
#include "TarvinoxSocket.h"
#include "TestConsole.h"
#include "UnitTests.h"

using Tarvinox::TarvinoxSocket;

namespace {

const char kReply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\n200 OK";
// Leaves out the terminator, which is not part of the HTTP reply.
constexpr unsigned int kReplyLength = sizeof kReply - 1;
constexpr int kAcceptRounds = 30000;
constexpr unsigned int kConnectPolls = 30000;

/// Reads what the peer sent into the zeroed `area` and dumps it as text; false when the
/// read fails.
bool ReadAndDump(TarvinoxSocket& socket, unsigned char* area) {
    std::memset(area, 0, kTestSocketArea);
    unsigned int count = 0;
    unsigned int budget = kTestSocketBudget;
    // One byte of the area is held back for the terminator set below.
    if (socket.Read(area, 1, kTestSocketArea - 1, &count, &budget) != 1) return false;
    area[count] = 0;
    // The dump stops at the first zero byte, even if more was read.
    MemDump(area, static_cast<unsigned int>(std::strlen(reinterpret_cast<const char*>(area))));
    return true;
}

/// Waits about 30 seconds for the client; the accepted descriptor, or 0.
unsigned int AcceptClient(TarvinoxSocket& listener) {
    for (int round = 0; round < kAcceptRounds; ++round) {
        unsigned int descriptor = 0;
        if (listener.Accept(&descriptor) != 1) return 0;
        // A successful Accept that leaves the descriptor at 0 means no client yet, so the loop
        // sleeps a millisecond and tries again.
        if (descriptor != 0) return descriptor;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

/// Answers one request on the accepted connection, then closes it.
void Serve(unsigned int descriptor) {
    TarvinoxSocket accepted;
    accepted._socket = static_cast<int32_t>(descriptor);
    accepted._localAddress = g_uIPAddr;
    unsigned char area[kTestSocketArea];
    if (ReadAndDump(accepted, area)) {
        std::memset(area, 0, sizeof area);
        std::memcpy(area, kReply, kReplyLength);
        unsigned int count = 0;
        unsigned int budget = kTestSocketBudget;
        accepted.Write(area, kReplyLength, kReplyLength, &count, &budget);
    }
    // Reached after a failed read too, so the descriptor is closed either way.
    accepted.Close();
}

}  // namespace

void TestStreamSocketsMain() {
    TarvinoxSocket client;
    client._remotePort = g_usIPPort;
    client._localAddress = g_uIPAddr;
    client._remoteAddress = g_uIPAddr;
    unsigned int polls = kConnectPolls;
    if (client.Stream() == 1 && client.Connect(&polls) == 1) {
        unsigned char area[kTestSocketArea] = {};
        const unsigned int length = CopyTestRequest(area);
        unsigned int count = 0;
        unsigned int budget = kTestSocketBudget;
        if (client.Write(area, length, length, &count, &budget) == 1) ReadAndDump(client, area);
    }
    client.Close();
}

void TestStreamSockets() {
    TarvinoxSocket listener;
    Tarvinox::SocketHost host;
    WriteRule();
    std::cout << "Testing Stream (TCP) Socket Functions" << '\n';
    WriteRule();
    host.Start();
    host.GetHostByName();
    host._port = kTestSocketPort;
    // Declared out here so that the join below can reach it; it stays unjoinable if the listener
    // never gets as far as Listen.
    std::thread client;
    if (listener.Stream() == 1) {
        listener._localAddress = host._ipv4Address;
        listener._localPort = kTestSocketPort;
        listener._family = AF_INET;
        g_uIPAddr = host._ipv4Address;
        g_usIPPort = kTestSocketPort;
        if (listener.Bind() == 1 && listener.Listen() == 1) {
            // Started after Listen, so a connection made before the first Accept waits in the
            // queue.
            client = std::thread(TestStreamSocketsMain);
            const unsigned int descriptor = AcceptClient(listener);
            if (descriptor != 0) Serve(descriptor);
        }
        listener.Close();
    }
    // Destroying a thread that is still joinable would end the program.
    if (client.joinable()) client.join();
    host.Stop();
    std::cout << '\n' << "End of stream sockets tests" << '\n' << '\n';
    Prompt();
}
