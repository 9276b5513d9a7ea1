// The interface tests on loopback: five threads on one mutex, the stream and datagram
// exchanges on port 8081 with their dumps, and a stream test whose port is taken. Needs
// the sandbox: the host name is mapped to 127.0.1.1 in its /etc/hosts.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "InterfaceTests.h"
#include "MemoryHelpers.h"
#include "ReplacedFile.h"
#include "TestConsole.h"
#include "TestFiles.h"
#include "UnitTests.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The Content-Length of 6 counts the body "200 OK". Users of the array take sizeof minus 1 to
// leave out the closing null.
const char kReply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\n200 OK";

/// The machine's hosts file with the host name taken off every line and given to
/// 127.0.1.1 alone: a name listed under two addresses could resolve to either.
std::string HostsWithOwnName() {
    // Zero-filled and read with one byte less than its size, so the name stays terminated even if
    // gethostname cuts it short.
    char name[256] = {};
    EXPECT_EQ(gethostname(name, sizeof name - 1), 0);
    std::string hosts = std::string("127.0.1.1 ") + name + "\n";
    std::istringstream lines(zqtest::readFile("/etc/hosts"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address;
        // Blank lines and comments are kept as they are. The failed read is tested first, so
        // address[0] is not looked at for a blank line.
        if (!(words >> address) || address[0] == '#') {
            hosts += line + "\n";
            continue;
        }
        std::string kept;
        for (std::string word; words >> word;) {
            if (word != name) kept += " " + word;
        }
        if (!kept.empty()) hosts += address + kept + "\n";
    }
    return hosts;
}

std::string DumpOf(const unsigned char* bytes, unsigned int length) {
    std::ostringstream out;
    memdump(out, bytes, length);
    return out.str();
}

std::string RequestDump() {
    unsigned char area[kTestSocketArea] = {};
    // The order in which the two arguments are evaluated does not matter: area is passed as a
    // pointer, and DumpOf reads it after CopyTestRequest has filled it.
    return DumpOf(area, CopyTestRequest(area));
}

std::string RunCaptured(UnitTest test) {
    g_uPrompt = 0;
    testing::internal::CaptureStdout();
    test();
    return testing::internal::GetCapturedStdout();
}

// GoogleTest builds a new fixture for each test, so each one starts with a freshly replaced hosts
// file. HostsWithOwnName runs as an argument, before the replacement is constructed, and so reads
// the file as it was.
class InterfaceTests : public testing::Test {
protected:
    zqtest::ReplacedFile _hosts{"/etc/hosts", HostsWithOwnName()};
};

TEST_F(InterfaceTests, StreamTestDumpsTheRequestThenTheReply) {
    const std::string output = RunCaptured(TestStreamSockets);
    const std::string request = RequestDump();
    const std::string reply =
        DumpOf(reinterpret_cast<const unsigned char*>(kReply), static_cast<unsigned int>(sizeof kReply - 1));
    // The expected dumps come from memdump too, so a fault in it would change both sides alike.
    // The literal first rows of request and reply rule that out.
    EXPECT_THAT(request, HasSubstr("0000  50 4F 53 54 20 2F 20 48 54 54 50 2F 31 2E 30 0D |POST / HTTP/1.0 |\n"));
    EXPECT_THAT(reply, HasSubstr("0000  48 54 54 50 2F 31 2E 30 20 32 30 30 20 4F 4B 0D |HTTP/1.0 200 OK |\n"));
    const size_t requestAt = output.find(request);
    ASSERT_NE(requestAt, std::string::npos) << output;
    // The search starts behind the request's dump, so a reply printed before it does not count.
    EXPECT_NE(output.find(reply, requestAt + request.size()), std::string::npos) << output;
    EXPECT_THAT(output, HasSubstr("Testing Stream (TCP) Socket Functions\n"));
    EXPECT_THAT(output, HasSubstr("\nEnd of stream sockets tests\n\n"));
    EXPECT_EQ(g_uIPAddr, 0x7F000101u);
    EXPECT_EQ(g_usIPPort, 8081);
}

TEST_F(InterfaceTests, DatagramTestDumpsTheOneDatagram) {
    const std::string output = RunCaptured(TestDatagramSockets);
    // The same dump as in the stream test, so both exchanges must carry the same request bytes.
    EXPECT_THAT(output, HasSubstr(RequestDump()));
    EXPECT_THAT(output, HasSubstr("Testing Datagram (UDP) Socket Functions\n"));
    EXPECT_THAT(output, HasSubstr("\nEnd of datagram sockets tests\n\n"));
}

TEST_F(InterfaceTests, StreamTestOnATakenPortEndsWithoutAnExchange) {
    const int blocker = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(blocker, 0);
    // The earlier tests' connections may still be waiting out their close on the port.
    const int reuse = 1;
    ASSERT_EQ(setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(8081);
    // Holding the port on all local addresses makes the clash independent of the address the
    // stream test binds.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(blocker, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Listening is what keeps the port taken: on Linux, SO_REUSEADDR on both sides would let a
    // second socket bind beside one that is only bound.
    ASSERT_EQ(listen(blocker, 1), 0);
    const std::string output = RunCaptured(TestStreamSockets);
    close(blocker);
    // No request was dumped, yet the closing line shows that the test ran to its end.
    EXPECT_THAT(output, Not(HasSubstr("POST")));
    EXPECT_THAT(output, HasSubstr("\nEnd of stream sockets tests\n\n"));
}

TEST(ThreadTest, FiveThreadsHoldTheMutexOneAfterAnother) {
    const std::string output = RunCaptured(TestThreads);
    std::vector<std::string> held;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Thread ", 0) == 0) held.push_back(line);
    }
    ASSERT_EQ(held.size(), 5u) << output;
    // The order in which the threads get the mutex is not fixed, so lines are counted rather than
    // compared in sequence. Five lines in all and one for each number leave no room for a repeat
    // or a gap.
    for (int number = 0; number < 5; ++number) {
        const std::string line = "Thread " + std::to_string(number) + " has FILES mutex for two seconds";
        EXPECT_EQ(std::count(held.begin(), held.end(), line), 1) << line;
    }
    EXPECT_THAT(output, HasSubstr("\nCreating five threads to wait for shared resource ...\n\n"));
    EXPECT_THAT(output, HasSubstr("\nEnd of mutex and thread tests\n\n"));
}

}  // namespace
