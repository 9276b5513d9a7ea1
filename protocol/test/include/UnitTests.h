#pragma once

/// The test program's unit tests, each run from its group's menu, and the compliance run.

// Interface tests: threads and sockets.
void TestThreads();
void TestStreamSockets();
void TestDatagramSockets();

// Message digests.
void TestMD5();
void TestSHA1();
void TestSHA256();
void TestSHA224();
void TestSHA512();
void TestSHA384();

// Symmetric ciphers.
void TestDES();
void TestAES();

// Pseudo-random generators.
void TestRandom();
void TestANSIPRNG();

// Multiple-precision integers.
void TestInt();

// Public-key algorithms.
void TestRSA();

// Encodings.
void TestBase64();
void TestX509();

/// Drives the device `subject` at `address` and `port` through the protocol compliance
/// tests and writes their report.
void RunComplianceTest(const char* subject, const char* address, const char* port);
