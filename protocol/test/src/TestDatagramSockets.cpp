/*
 * Sends one UDP datagram from a second thread to a receiver in the first and dumps what arrives.
 * The receiver is bound before the sender starts, so the datagram has a socket to land in. The two
 * share the port constant and g_uIPAddr, which is set before the thread starts.
 */
#include <sys/socket.h>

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

/// The fewest bytes the receiver takes as the datagram.
constexpr unsigned int kDatagramMinimum = 100;
/// Seconds the receiver waits for it.
constexpr unsigned int kDatagramBudget = 10000;

}  // namespace

void TestDatagramSocketsMain() {
    TarvinoxSocket sender;
    sender._remotePort = kTestSocketPort;
    sender._family = AF_INET;
    sender._localAddress = g_uIPAddr;
    sender._remoteAddress = 0;
    if (sender.Datagram() != 1) return;
    if (sender.Broadcast(true) == 1) {
        unsigned char area[kTestSocketArea] = {};
        const unsigned int length = CopyTestRequest(area);
        unsigned int count = 0;
        unsigned int budget = kTestSocketBudget;
        sender.Put(area, length, length, &count, &budget);
    }
    sender.Close();
}

void TestDatagramSockets() {
    TarvinoxSocket receiver;
    Tarvinox::SocketHost host;
    WriteRule();
    std::cout << "Testing Datagram (UDP) Socket Functions" << '\n';
    WriteRule();
    host.Start();
    host._ipv4Address = 0;
    host._port = kTestSocketPort;
    g_uIPAddr = 0;
    g_usIPPort = kTestSocketPort;
    receiver._family = AF_INET;
    if (receiver.Datagram() == 1) {
        receiver._localAddress = 0;
        receiver._localPort = kTestSocketPort;
        if (receiver.Bind() == 1) {
            std::thread sender(TestDatagramSocketsMain);
            unsigned char area[kTestSocketArea] = {};
            unsigned int count = 0;
            unsigned int budget = kDatagramBudget;
            // One byte of the area is held back so that area[count] = 0 stays inside it even when
            // the receive fills its limit.
            if (receiver.Get(area, kDatagramMinimum, kTestSocketArea - 1, &count, &budget) == 1) {
                area[count] = 0;
                MemDump(area, count);
            }
            // Joined whether or not Get succeeded, since destroying a joinable std::thread ends
            // the program.
            sender.join();
        }
        receiver.Close();
    }
    host.Stop();
    std::cout << '\n' << "End of datagram sockets tests" << '\n' << '\n';
    Prompt();
}
