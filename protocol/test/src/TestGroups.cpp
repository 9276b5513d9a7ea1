/*
 * Arranges the unit tests as a two-level menu of questions. RunMenu passes each entry to
 * QueryTestRun, which runs the test on a yes or, with g_uAll set, without asking. A group is
 * itself a function of the UnitTest type, so the top menu starts it like a single test and it then
 * asks its own questions. The compliance test stands apart, as it takes arguments.
 */
#include "TestGroups.h"

#include <initializer_list>
#include <iostream>

#include "TestConsole.h"
#include "UnitTests.h"

namespace {

struct MenuEntry {
    const char* question;
    UnitTest test;
};

// Entries run in list order, and a refused one is passed over without stopping the rest.
void RunMenu(std::initializer_list<MenuEntry> entries) {
    for (const MenuEntry& entry : entries) QueryTestRun(entry.question, entry.test);
}

}  // namespace

void TestInterfaces() {
    RunMenu({{"Run Thread Tests?", TestThreads},
             {"Run Stream Sockets Tests?", TestStreamSockets},
             {"Run Datagram Sockets Tests?", TestDatagramSockets}});
}

void TestDigestAlgs() {
    RunMenu({{"Run MD5 Tests?", TestMD5},
             {"Run SHA1 Tests?", TestSHA1},
             {"Run SHA256 Tests?", TestSHA256},
             {"Run SHA224 Tests?", TestSHA224},
             {"Run SHA512 Tests?", TestSHA512},
             {"Run SHA384 Tests?", TestSHA384}});
}

void TestSymmetricAlgs() {
    RunMenu({{"Run DES Tests?", TestDES}, {"Run AES Tests?", TestAES}});
}

void TestPseudoRandomAlgs() {
    RunMenu({{"Run Fast Pseudo-Random Tests?", TestRandom},
             {"Run ANSI X9.31 PRNG Tests?", TestANSIPRNG}});
}

void TestAsymmetricAlgs() {
    RunMenu({{"Run RSA Tests?", TestRSA}});
}

void TestEncodingAlgs() {
    RunMenu({{"Run Base64 Encoding Tests?", TestBase64}, {"Run X.509 Tests?", TestX509}});
}

void RunTestGroups() {
    Prompt();
    // TestInt is a plain test among the groups; the menu treats both alike.
    RunMenu({{"Run Interface Tests?", TestInterfaces},
             {"Run Message Digest Tests?", TestDigestAlgs},
             {"Run Symmetric Encryption Tests?", TestSymmetricAlgs},
             {"Run Pseudo-Random Tests?", TestPseudoRandomAlgs},
             {"Run Multiple-Precision Integer Tests?", TestInt},
             {"Run Asymmetric Encryption Tests?", TestAsymmetricAlgs},
             {"Run Encoding Algorithm Tests?", TestEncodingAlgs}});
}

void TestWireProtocol(const char* subject, const char* address, const char* port) {
    WriteRule();
    std::cout << "Testing Tarvinox Compliance" << '\n';
    WriteRule();
    std::cout << '\n';
    RunComplianceTest(subject, address, port);
    std::cout << '\n' << "End of Tarvinox Compliance tests" << '\n' << '\n';
}
