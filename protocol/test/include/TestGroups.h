#pragma once

/// The group menus: each asks (through QueryTestRun) for its member tests in order.
void TestInterfaces();
void TestDigestAlgs();
void TestSymmetricAlgs();
void TestPseudoRandomAlgs();
void TestAsymmetricAlgs();
void TestEncodingAlgs();

/// Prompt(), then each group in order, asking before each one unless "all" is set.
void RunTestGroups();

/// The compliance run of `subject` at `address` and `port`, framed by its heading and
/// closing lines.
void TestWireProtocol(const char* subject, const char* address, const char* port);
