// The line server (transport, dispatcher and one folder-lookup service) driven from
// outside over loopback, inside the sandbox's own network namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LineClient.h"
#include "TempDir.h"

namespace {

using dispatchertest::DatagramClient;
using dispatchertest::LineClient;
using namespace std::chrono_literals;

// Runs the line server as a child process and compares its answers byte for byte over TCP, TLS and
// UDP. Start writes this model to a file, launches the server and waits until it listens; TearDown
// requires it to be still running and to exit with status 0, so a crash fails whichever test
// caused it. Input that must go unanswered is followed by a plain get, whose reply then has to be
// the next thing to arrive. That reply contains the model's gain of 3, so a test that stores
// another gain cannot use kGetReply afterwards.
const char* const kModel = R"({
    "Mix": {".type": "obj",
        "Gain": {".type": "param", ".value": "3"},
        "Mute": {".type": "param", ".value": "false"},
        "Locked": {".type": "param", ".access": "ro", ".value": "1"}},
    "Name": {".type": "param", ".value": "line server"}
})";

const char* const kAddress = "127.0.0.1";
// Has no line ending: tests that write with Send add "\n" themselves, while RoundTrip takes the
// line as it is.
const char* const kGet = R"(get {"path":"/mix/gain"})";
const char* const kGetReply = R"(@get {"path":"/mix","value":{"gain":"3"}})";

/// One line server per test, on a port of its own (never the device's port).
class LineServerTest : public testing::Test {
protected:
    // Has to be called first in each test, before a client connects. With `tls` the certificate
    // and key paths follow the model path on the command line, in that order, and their presence
    // is what differs from a plain start.
    void Start(bool tls = false) {
        // Static, so the count goes on from test to test: the first server in a process gets 4300,
        // the next 4301. A port is not reused within one run, and a new process starts at 4300
        // again.
        static uint16_t nextPort = 4300;
        port = nextPort++;
        std::vector<std::string> argv{LINESERVER_PATH, kAddress, std::to_string(port), files.write("model.json", kModel)};
        if (tls) {
            const std::string cert = files / "cert.pem", key = files / "key.pem";
            // Creates a self-signed certificate with an unencrypted key (-nodes), so no passphrase
            // is asked for. It needs the openssl program on the path, and its output is discarded,
            // so a failure shows only in the exit status.
            const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                                        "-subj /CN=lineserver -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0);
            argv.push_back(cert);
            argv.push_back(key);
        }
        server = std::make_unique<zqtest::ChildProcess>(argv);
        server->launch();
        // Connecting before this text appears could be refused, as the child may not have opened
        // its port yet.
        ASSERT_TRUE(server->waitForOutput("lineserver listening", 1, 20000)) << server->errors();
    }
    void TearDown() override {
        // Start can end before the server object exists, for example when openssl fails; there is
        // then nothing to check or stop.
        if (!server) return;
        // The server must have survived everything the test sent, and stop cleanly.
        EXPECT_TRUE(server->running()) << server->errors();
        server->stop();
        EXPECT_EQ(server->status(), 0) << server->errors();
    }

    // Declared before `server` and so destroyed after it: the model and key files outlast the
    // process object that was started with them.
    zqtest::TempDir files;
    uint16_t port = 0;
    std::unique_ptr<zqtest::ChildProcess> server;
};

TEST_F(LineServerTest, UnknownWordsAreAnsweredExactly) {
    Start();
    LineClient client(kAddress, port);
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"nosuch {\"x\":1}", R"(@unrecognized {"unrecognized":"nosuch"})"},
        {"Frobnicate", R"(@unrecognized {"unrecognized":"Frobnicate"})"},
        {"@nosuch {}", R"(@unrecognized {"unrecognized":"@nosuch"})"},
        {"sélect {}", R"(@unrecognized {"unrecognized":"s\u00e9lect"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(client.RoundTrip(c.line), c.reply) << c.line;
    // Catches a second answer to one of the lines, which the round trips alone would miss for the
    // last case.
    EXPECT_TRUE(client.Silent(200ms));
}

TEST_F(LineServerTest, ALineSplitAcrossPacketsIsAnsweredOnce) {
    Start();
    LineClient client(kAddress, port);
    // The pieces join to one get line ending in "\r\n". The pause keeps TCP from gathering them
    // into one packet, and sending "\r" apart from "\n" shows that the line is not finished by the
    // carriage return alone.
    for (const char* part : {"g", "et {\"pa", "th\":\"/mix/", "gain\"}", "\r", "\n"}) {
        ASSERT_TRUE(client.Send(part));
        std::this_thread::sleep_for(30ms);
    }
    std::string reply;
    ASSERT_TRUE(client.ReadLine(reply));
    EXPECT_EQ(reply, kGetReply);
    EXPECT_TRUE(client.Silent(200ms));
}

TEST_F(LineServerTest, BlankAndMalformedLinesAreDroppedSilently) {
    Start();
    LineClient client(kAddress, port);
    // A line counts as a whole: a valid object followed by "extra" or by a second object is
    // dropped entirely, and the valid part gets no answer.
    const std::string bad[] = {
        "\n", "  \t\r\n", "get /mix/gain\n", "get {\"path\":\"/mix/gain\"} extra\n", "get {'path':1}\n",
        "get {\"path\":\"/mix/gain\"} {\"path\":\"/mix/mute\"}\n", std::string("get {\"path\":\"\0\"}\n", 16),
        "get {\"path\":" + std::string(100, '[') + std::string(100, ']') + "}\n", std::string(400, 'w') + "\n",
    };
    for (const std::string& line : bad) ASSERT_TRUE(client.Send(line));
    // Replies on a connection come in order, so an answer to one of the dropped lines would be
    // read here in place of this one.
    EXPECT_EQ(client.RoundTrip(kGet), kGetReply);
    EXPECT_TRUE(client.Silent(200ms));
}

TEST_F(LineServerTest, GetAndSetReadAndWriteTheModelWhateverTheCase) {
    Start();
    LineClient client(kAddress, port);
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {R"(get {"path":"/MIX/Gain"})", R"(@get {"path":"/MIX","value":{"Gain":"3"}})"},
        {R"(set {"path":"/mix","value":{"GAIN":"-6","mute":"true"}})",
         R"(@set {"path":"/mix","value":{"GAIN":"-6","mute":"true"}})"},
        {R"(GET [{"path":"/mix/gain"},{"path":"/Mix/Mute"},{"path":"/name"}])",
         R"(@get [{"path":"/","value":{"name":"line server"}},{"path":"/Mix","value":{"Mute":"true"}},)"
         R"({"path":"/mix","value":{"gain":"-6"}}])"},
        {R"(get [{"path":"/mix/nosuch"},{"path":"/mix/gain"}])",
         R"(@get {"path":"/mix","value":{"gain":"-6","nosuch":{"error":"Path not found."}}})"},
        {R"(set {"path":"/mix","value":{"locked":"0","gain":"1"}})",
         R"(@set {"path":"/mix","value":{"gain":"1","locked":{"error":"Path not found."}}})"},
        {R"(get {"path":"/mix/.value"})", R"(@get {"path":"/mix","value":{".value":{"error":"Path not found."}}})"},
    };
    // Order matters, as the server keeps its values: the second case stores -6, the third and
    // fourth read it, and the fifth stores 1 while "locked" is refused. Reply objects are sorted
    // by path in byte order, giving "/", "/Mix", "/mix"; paths differing only in case stay
    // separate, while two names under one path share an object.
    for (const auto& c : cases) EXPECT_EQ(client.RoundTrip(c.line), c.reply) << c.line;

    // A second connection sees the written values.
    LineClient other(kAddress, port);
    // The 1 comes from the fifth case above, so the values belong to the server and not to the
    // connection that set them.
    EXPECT_EQ(other.RoundTrip(kGet), R"(@get {"path":"/mix","value":{"gain":"1"}})");
}

TEST_F(LineServerTest, ForwardedLinesCarryTheirHeaderToTheNextHop) {
    Start();
    LineClient sender(kAddress, port), nextHop(kAddress, port);
    // Announces this connection as the way to "t1". No answer is read for it, so the pause below
    // gives the server time to record the route before the other client uses it.
    ASSERT_TRUE(nextHop.Send("@disco {\"path\":\"t1\",\"name\":\"s1\"}\n"));
    std::this_thread::sleep_for(100ms);
    // The server takes "t1" off the front of the route and puts it at the front of the return
    // list, so [t1&t2][s1] becomes [t2][t1&s1]. The forwarded reply is parsed and written anew:
    // its "/a/b" comes out as path "/a" with "b" set to null.
    ASSERT_TRUE(sender.Send("[t1&t2][s1]get {\"path\":\"/mix/gain\"}\n[t1&t2][s1]@get {\"path\":\"/a/b\"}\n"));
    std::string line;
    ASSERT_TRUE(nextHop.ReadLine(line));
    EXPECT_EQ(line, R"([t2][t1&s1]get {"path":"/mix/gain"})");
    ASSERT_TRUE(nextHop.ReadLine(line));
    EXPECT_EQ(line, R"([t2][t1&s1]@get {"path":"/a","value":{"b":null}})");
    // An unknown route drops the line; the last hop answers it itself.
    ASSERT_TRUE(sender.Send("[x&y][z]get {}\n"));
    // One name left in the route means this server is the last hop, so it answers the get itself
    // and without a header. Reading that reply first also shows that nothing came back for the
    // unknown route.
    EXPECT_EQ(sender.RoundTrip("[t2][t1&s1]get {\"path\":\"/mix/gain\"}"), kGetReply);
    EXPECT_TRUE(nextHop.Silent(200ms));
}

TEST_F(LineServerTest, ABinaryBlockAndACommandInOnePacket) {
    Start();
    LineClient client(kAddress, port);
    // The third byte is a line feed, so the block has to be taken by its size of 4 and not up to a
    // line end. The get follows the last byte directly, and both must be answered from the same
    // packet.
    const std::string block("\0\x01\n\xff", 4);
    ASSERT_TRUE(client.Send("BinaryBlock {\"Marker\":\"Begin\",\"Size\":\"4\"}\n" + block + kGet + "\n"));
    std::string line;
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, R"(@BinaryBlock {"Marker":"End","Size":"4","Value":"00010aff"})");
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, kGetReply);

    // A large block in many pieces, then a line.
    const std::string big(300000, 'z');
    ASSERT_TRUE(client.Send("BinaryBlock {\"Marker\":\"Begin\",\"Size\":\"300000\"}\n"));
    // Five sends, four of 70000 bytes and one of 20000, so the server has to collect the block
    // over many reads.
    for (size_t at = 0; at < big.size(); at += 70000) ASSERT_TRUE(client.Send(big.substr(at, 70000)));
    ASSERT_TRUE(client.Send(std::string(kGet) + "\n"));
    ASSERT_TRUE(client.ReadLine(line, 10s));
    // The block comes back as hex, two digits a byte. The whole line is 49 + 5 + 600000 + 2 =
    // 600056 characters; comparing its start and its length keeps a failure message from printing
    // all of it.
    EXPECT_EQ(line.substr(0, 49), R"(@BinaryBlock {"Marker":"End","Size":"300000","Val)");
    EXPECT_EQ(line.size(), 49 + std::string(R"(ue":")").size() + 600000 + std::string(R"("})").size());
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, kGetReply);
}

TEST_F(LineServerTest, JsonRpcInATextBlockBecomesCommands) {
    Start();
    LineClient client(kAddress, port);
    const std::string rpc = R"([{"jsonrpc":"2.0","method":"echo","params":["a","b"],"id":1},)"
                            R"({"jsonrpc":"2.0","method":"nosuch","id":2}])";
    // Size counts the JSON text without the line feed sent after it. That extra line feed must not
    // disturb the get that follows.
    ASSERT_TRUE(client.Send("TextBlock {\"Marker\":\"Begin\",\"Size\":\"" + std::to_string(rpc.size()) + "\"}\n" + rpc +
                            "\n" + kGet + "\n"));
    std::string line;
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, R"(@TextBlock {"Marker":"End","Size":")" + std::to_string(rpc.size()) +
                        R"(","Value":"[{\"jsonrpc\":\"2.0\",\"method\":\"echo\",\"params\":[\"a\",\"b\"],\"id\":1},)"
                        R"({\"jsonrpc\":\"2.0\",\"method\":\"nosuch\",\"id\":2}]"})");
    ASSERT_TRUE(client.ReadLine(line));
    // The block is confirmed first, then its calls run in order as if sent as lines: the
    // parameters "a" and "b" become p0 and p1, and the unknown method gets the usual unrecognized
    // reply.
    EXPECT_EQ(line, R"(@echo {"p0":"a","p1":"b"})");
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, R"(@unrecognized {"unrecognized":"nosuch"})");
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, kGetReply);

    const std::string text = "plain\ntext";
    // "plain\r\ntext" is 11 bytes on the wire but Size says 10. In a text block the pair "\r\n"
    // counts as one line feed, 5 + 1 + 4, and the value comes back with that single "\n".
    ASSERT_TRUE(client.Send("TextBlock {\"Marker\":\"Begin\",\"Size\":\"10\"}\nplain\r\ntext\n"));
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, R"(@TextBlock {"Marker":"End","Size":"10","Value":"plain\ntext"})");
}

// A case with a reply fixes the first answer exactly; a null reply asks just that the connection
// goes on working. No case may change gain, because each one ends by waiting for kGetReply.
TEST_F(LineServerTest, HostileLinesNeverStopTheServer) {
    Start();
    LineClient client(kAddress, port);
    const struct {
        std::string line;
        const char* reply;  ///< the exact first answer; null: whatever comes, if anything
    } cases[] = {
        {R"(get {"path":5})", R"(@get {})"},
        {R"(get [1,2])", R"(@get {})"},
        {R"(get "x")", R"(@get {})"},
        {R"(get {"path":"/mix","value":{"gain":[[1]]}})", R"(@get {})"},
        {R"(set {"path":"/mix","value":{"mute":{"a":{"b":1}}}})", nullptr},
        {R"(TextBlock {"Marker":"Begin","Size":"abc"})",
         R"(@Error {"ErrorMessage":"Bad parameter.","OriginalMessage":"TextBlock {\"Marker\":\"Begin\",\"Size\":\"abc\"}"})"},
        {R"(BinaryBlock {"Marker":"Begin","Size":"99999999999"})",
         R"(@Error {"ErrorMessage":"Bad parameter.","OriginalMessage":"BinaryBlock {\"Marker\":\"Begin\",\"Size\":\"99999999999\"}"})"},
        {R"(BinaryBlock {"Marker":"Begin"})",
         R"(@Error {"ErrorMessage":"Bad parameter.","OriginalMessage":"BinaryBlock {\"Marker\":\"Begin\"}"})"},
        {R"(throw {"p0":"x"})", nullptr},
        {R"(echo {"p0":{"deep":[1]}})", nullptr},
        {"reboot {\"mac\":[1]}", nullptr},
        {"Batch {\"BatchID\":{}}", nullptr},
        {"Error {\"ErrorMessage\":7}", nullptr},
        {"[][]get {}", R"(@unrecognized {"unrecognized":"[][]get"})"},
        {"[a]get {}", R"(@unrecognized {"unrecognized":"[a]get"})"},
        {"get {\"path\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}", nullptr},
        {"get {\"path\":\"" + std::string(200000, '/') + "\"}", nullptr},
        {"get " + std::string(5000, '[') + std::string(5000, ']'), nullptr},
        {std::string("get\0{}", 6), nullptr},
        {"\x16\x03\x01\x02\x00\x01", nullptr},
    };
    for (const auto& c : cases) {
        // Shortened because some lines are very long, one over 2 MiB, and would otherwise be
        // printed whole in a failure.
        SCOPED_TRACE(c.line.substr(0, 80));
        // The get travels in the same write as the bad line. If a refused block header were taken
        // as started, the get would be swallowed as its content and its reply would not come.
        ASSERT_TRUE(client.Send(c.line + "\n" + kGet + "\n"));
        std::string line;
        if (c.reply != nullptr) {
            ASSERT_TRUE(client.ReadLine(line));
            EXPECT_EQ(line, c.reply);
        }
        // Skips whatever the bad line produced until the get's reply arrives. A read that fails
        // ends the test, so the loop cannot spin on a closed connection.
        do {
            ASSERT_TRUE(client.ReadLine(line, 10s));
        } while (line != kGetReply);
    }
    LineClient other(kAddress, port);
    EXPECT_EQ(other.RoundTrip(kGet), kGetReply);
}

TEST_F(LineServerTest, PlainTextOnATlsPortEndsOnlyThatConnection) {
    Start(true);
    {
        // The first bytes are no TLS handshake, so the server has to close this connection. The
        // scope ends the plain client before the TLS one connects to the same port.
        LineClient plain(kAddress, port);
        ASSERT_TRUE(plain.Send(std::string(kGet) + "\n" + std::string(20000, 'x') + "\n"));
        EXPECT_TRUE(plain.WaitClosed(15s));
    }
    LineClient secure(kAddress, port, true);
    EXPECT_EQ(secure.RoundTrip(kGet), kGetReply);
    EXPECT_EQ(secure.RoundTrip("nosuch"), R"(@unrecognized {"unrecognized":"nosuch"})");
}

TEST_F(LineServerTest, DatagramsAreAnsweredToTheirSenderButNeverWithUnrecognized) {
    Start();
    DatagramClient client(kAddress, port);
    std::string datagram;
    // Sent without a line feed and still answered: the end of a datagram ends the line, whereas a
    // TCP connection would wait for more.
    client.Send(std::string(kGet));
    ASSERT_TRUE(client.Receive(datagram));
    EXPECT_EQ(datagram, std::string(kGetReply) + "\n");

    // None of the next three sends gets an answer: unknown words are ignored on UDP, and the
    // halves of a line split over two datagrams are not joined.
    client.Send("nosuch {}\n");
    client.Send("get {\"path\":");
    client.Send("\"/mix/gain\"}\n");
    // Two lines in one datagram, but just the first is answered. A reply for "/name" would turn up
    // in the next Receive, which expects the gain again.
    client.Send(std::string(kGet) + "\n" + R"(get {"path":"/name"})" + "\n");
    ASSERT_TRUE(client.Receive(datagram));
    EXPECT_EQ(datagram, std::string(kGetReply) + "\n");
    // The header starts no block on UDP. If it did, the first four bytes of the following get
    // would be taken as its content and the get would go unanswered.
    client.Send("BinaryBlock {\"Marker\":\"Begin\",\"Size\":\"4\"}\n");
    client.Send(kGet);
    ASSERT_TRUE(client.Receive(datagram));
    EXPECT_EQ(datagram, std::string(kGetReply) + "\n");
    EXPECT_FALSE(client.Receive(datagram, 300ms));
}

TEST_F(LineServerTest, ManyConnectionsComeAndGo) {
    Start();
    // Forty connections are open together in each round and are dropped at its end, 200 in all,
    // many in the middle of a line or block.
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<LineClient>> clients;
        for (int i = 0; i < 40; ++i) {
            clients.push_back(std::make_unique<LineClient>(kAddress, port));
            // Leave half lines and half blocks behind on some of them.
            const char* leftOver = i % 3 == 0   ? "get {\"path\":"
                                   : i % 3 == 1 ? "TextBlock {\"Marker\":\"Begin\",\"Size\":\"9\"}\nab"
                                                : "";
            ASSERT_TRUE(clients.back()->Send(leftOver));
        }
        // Indexes 2, 5, up to 38 are the 13 clients that sent no leftover. The others cannot be
        // asked, since their next bytes would be read as the rest of a half line or block.
        for (int i = 2; i < 40; i += 3) EXPECT_EQ(clients[i]->RoundTrip(kGet), kGetReply);
    }
    // Shows that the server still accepts and answers after the abandoned connections of the last
    // round are gone.
    LineClient last(kAddress, port);
    EXPECT_EQ(last.RoundTrip(kGet), kGetReply);
}

}  // namespace
