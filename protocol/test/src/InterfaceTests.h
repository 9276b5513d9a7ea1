#pragma once

// The bodies of the threads of the interface tests, and what they share.

#include <mutex>

/// The mutex the five threads of the thread test contend for.
extern std::mutex g_mutex;

/// Port of both socket tests.
constexpr unsigned short kTestSocketPort = 8081;
/// Receive areas of the socket tests; at most one byte less is read, for a terminator.
constexpr unsigned int kTestSocketArea = 2048;
/// Seconds a socket test's transfer may wait.
constexpr unsigned int kTestSocketBudget = 30000;

/// Copies the 184-byte request both clients send into `area`; returns its length.
unsigned int CopyTestRequest(unsigned char* area);

/// Holds g_mutex for two seconds and says so.
void TestThreadMain(int number);
/// The client of the stream socket test: sends the request and dumps the reply.
void TestStreamSocketsMain();
/// The sender of the datagram socket test: one datagram to the wildcard address.
void TestDatagramSocketsMain();
