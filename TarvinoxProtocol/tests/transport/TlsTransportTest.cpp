// The transport with TLS on: handshakes with openssl s_client and between two library
// endpoints, refused and silent clients, the context options, the TLS files (beneath the
// working directory when named from it) and their reloading.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BothResolutions.h"
#include "ConsoleLogCapture.h"
#include "TestDirectory.h"
#include "TlsContext.h"
#include "TlsSocket.h"
#include "TransportRecorder.h"
#include "TransportTestSupport.h"

namespace {

using namespace Tarvinox;
using namespace transporttest;

// Endpoint and the plain clients use this constant, while SClient spells the same address inside
// its command text, so the two have to change together.
const boost::asio::ip::address kLoopback = boost::asio::ip::make_address("127.0.0.1");

EP_STRUCT Endpoint(uint16_t port) {
    EP_STRUCT endpoint;
    endpoint.address = kLoopback;
    endpoint.port = port;
    endpoint.subnet = boost::asio::ip::make_address("255.0.0.0");
    return endpoint;
}

/// Runs the transport's loop on a thread of its own while a command runs; the command's
/// exit status.
int RunCommandWhileServing(TransportRecorder& transport, const std::string& command, std::string* output) {
    boost::asio::io_context& loop = transport.Loop();
    // An io_context that has run out of work or been stopped returns from run() at once until it
    // is restarted, and an earlier RunUntil or an earlier command may have left it so.
    loop.restart();
    // Without the guard, run() would return as soon as no work was pending, perhaps before the
    // command has even connected.
    auto guard = boost::asio::make_work_guard(loop);
    std::thread thread([&loop]() { loop.run(); });
    const int status = RunCommand(command, output);
    guard.reset();
    // The server's pending operations would keep run() going after the guard is gone, so the loop
    // is stopped outright. Handlers that are due but have not run stay queued, which is why
    // callers go on with RunUntil afterwards. The join comes before the return, so a test can read
    // the recorder's vectors without a lock.
    loop.stop();
    thread.join();
    return status;
}

// The certificates belong to the suite and the port to the single test. TlsFilesTest inherits the
// static hooks and therefore makes and deletes a set of its own through the same pointer, which
// works because googletest runs one suite after the other.
class TlsTransportTest : public testing::Test {
protected:
    // Made once for the whole suite, so a test must not write to the cert, key or dh files
    // themselves. Tests that need changed or broken files create others under their own names.
    static void SetUpTestSuite() { certificates = new TestCertificates(); }
    static void TearDownTestSuite() {
        delete certificates;
        certificates = nullptr;
    }

    /// Starts `transport` as a TLS server with the suite's files.
    void StartServer(TransportRecorder& transport, bool withDh = true) {
        // Kept in the member because SClient connects to it. A test that starts its server by hand
        // has to set it before calling SClient.
        port = NextPort();
        transport.library->SetTlsCertFile(certificates->cert);
        transport.library->SetTlsKeyFile(certificates->key);
        transport.library->SetTlsDhFile(withDh ? certificates->dh : "");
        transport.library->SetTlsLevel(1);
        // A failed ASSERT leaves only this helper, not the test that called it. Certificate errors
        // do not show up here as a return value but as an exception out of Start.
        ASSERT_EQ(transport.library->Start(Endpoint(port), TRANSPORT_TCP), 1);
    }

    /// openssl s_client sending one line and closing; its output.
    std::string SClient(TransportRecorder& transport, const std::string& options = "", int* status = nullptr) {
        std::string output;
        // The shell's printf turns the escaped \n into the line end that the recorder needs to
        // count a packet. The end of its output is also the end of s_client's input, which makes
        // it close. A handshake that hangs is cut off after 20 seconds, and timeout then exits
        // with 124, so the status is not 0.
        const int result = RunCommandWhileServing(
            transport,
            "printf 'hello {}\\n' | timeout 20 openssl s_client -brief -connect 127.0.0.1:" + std::to_string(port) +
                " " + options,
            &output);
        if (status) *status = result;
        return output;
    }

    static TestCertificates* certificates;
    uint16_t port = 0;
};

TestCertificates* TlsTransportTest::certificates = nullptr;

/// A FIFO at `path`, with a writer standing ready on a thread of its own while it lives:
/// whoever opens it for reading, and would wait there for a writer, is given one at once,
/// with a line that is no PEM, and counted (Opened).
class WatchedFifo {
public:
    // The FIFO is made before the thread starts, so the thread finds the path in place, and a
    // failing mkfifo throws while there is no thread to join.
    explicit WatchedFifo(const std::string& path) : _path(path) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
        _thread = std::thread([this]() {
            // A reader gone before the line is written costs this thread an EPIPE only.
            sigset_t pipe;
            // Writing to a pipe without a reader raises SIGPIPE, which by default ends the whole
            // process. The signal goes to the writing thread, so blocking it here is enough and
            // leaves the mask of the other threads alone.
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            while (!_stop) {
                // With O_NONBLOCK this open fails at once while nobody has the FIFO open for
                // reading. A blocking open would wait for a reader that may not come, and the
                // destructor could then not join the thread. O_CLOEXEC keeps commands started
                // meanwhile from inheriting the writing end.
                const int writer = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer < 0) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                // Counted before the line is written, so a reader that has received the line is
                // already in the count.
                ++_opened;
                const bool written = ::write(writer, "fifo\n", 5) == 5;
                (void)written;  // the reader is let go by the close all the same
                ::close(writer);
            }
        });
    }
    ~WatchedFifo() {
        // The flag has to be set before the join, since the loop ends only on seeing it; between
        // attempts it sleeps about a millisecond, so the wait is short. The FIFO itself stays on
        // disk.
        _stop = true;
        _thread.join();
    }
    // The thread works on this object through the captured pointer, so the object must stay where
    // it is until the thread is joined.
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    /// How many times it was opened for reading.
    int Opened() const { return _opened; }

private:
    const std::string _path;
    // Both this and the count are shared between the thread and the test without a lock, hence
    // atomics.
    std::atomic<bool> _stop{false};
    std::atomic<int> _opened{0};
    std::thread _thread;
};

TEST_F(TlsTransportTest, OpensslClientCompletesAHandshakeAndSendsALine) {
    TransportRecorder server;
    StartServer(server);
    // Starts as a failure value, so a status that was not filled in cannot pass for success.
    int status = -1;
    const std::string output = SClient(server, "", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("CONNECTION ESTABLISHED"), std::string::npos) << output;
    EXPECT_NE(output.find("CN = device-one"), std::string::npos) << output;
    // The command has ended, but the loop was stopped right after it, so the last read and the
    // disconnect may still be queued; running the loop again brings them in.
    ASSERT_TRUE(RunUntil(server.Loop(), [&]() { return server.packets.size() == 1 && server.Disconnected().size() == 1; }));
    EXPECT_EQ(server.packets[0].data, "hello {}\n");
    EXPECT_TRUE(server.packets[0].isReliable);
    EXPECT_EQ(server.library->LiveSocketCount(), 0u);
}

TEST_F(TlsTransportTest, OnlyTls12AndLaterAreSpoken) {
    TransportRecorder server;
    StartServer(server, false);
    struct Case {
        const char* options;
        bool accepted;
    };
    // OpenSSL 3 does not offer TLS 1.0 and 1.1 at its default security level. Lowering the level
    // on the client makes it really propose them, so that the refusal comes from the server and
    // not from the client's own settings.
    for (const Case& c : {Case{"-tls1_2", true}, Case{"-tls1_3", true},
                          Case{"-tls1_1 -cipher DEFAULT@SECLEVEL=0", false},
                          Case{"-tls1 -cipher DEFAULT@SECLEVEL=0", false}}) {
        int status = -1;
        const std::string output = SClient(server, c.options, &status);
        EXPECT_EQ(status == 0, c.accepted) << c.options << "\n" << output;
    }
}

TEST_F(TlsTransportTest, ContextsCarryTheOptionsAndTheTls12Minimum) {
    TransportRecorder server;
    StartServer(server);
    TlsContext& tls = server.library->GetTcpServer().GetTlsContext();
    for (SSL_CTX* context : {tls.Server().native_handle(), tls.Client().native_handle()}) {
        const uint64_t options = SSL_CTX_get_options(context);
        // The casts give the braced list a single element type, which the loop needs to deduce it,
        // whatever type the OpenSSL macros have.
        for (uint64_t option : {static_cast<uint64_t>(SSL_OP_NO_SSLv3), static_cast<uint64_t>(SSL_OP_NO_TLSv1),
                                static_cast<uint64_t>(SSL_OP_NO_TLSv1_1), static_cast<uint64_t>(SSL_OP_NO_COMPRESSION),
                                static_cast<uint64_t>(SSL_OP_NO_RENEGOTIATION)}) {
            EXPECT_EQ(options & option, option) << std::hex << option;
        }
        // Asks that all bits of kOptions are set and tolerates further ones, since OpenSSL sets
        // some options by default.
        EXPECT_EQ(options & static_cast<uint64_t>(TlsContext::kOptions), static_cast<uint64_t>(TlsContext::kOptions));
        EXPECT_EQ(SSL_CTX_get_min_proto_version(context), TLS1_2_VERSION);
        EXPECT_EQ(SSL_CTX_get_verify_mode(context), SSL_VERIFY_NONE);
    }
    // Only the server context is given the certificate; the client context connects without one of
    // its own.
    EXPECT_NE(SSL_CTX_get0_certificate(tls.Server().native_handle()), nullptr);
    EXPECT_EQ(SSL_CTX_get0_certificate(tls.Client().native_handle()), nullptr);
}

TEST_F(TlsTransportTest, PlainTextClientIsRejectedAndItsSocketFreed) {
    TransportRecorder server;
    StartServer(server);
    // Taken with the server already listening and the client not yet made, so the same number at
    // the end means that both ends of the connection were closed. The inner block is there to
    // destroy the client before the second count.
    const std::size_t descriptors = OpenDescriptorCount();
    {
        PlainClient client(kLoopback, port);
        client.Send("hello {}\n");
        ASSERT_TRUE(RunUntil(server.Loop(), [&]() { client.Pump(); return server.Disconnected().size() == 1; }));
        // The connection is reported when it is accepted, before the handshake, so a client that
        // fails the handshake yields two results: connected, then disconnected with the TLS error.
        ASSERT_EQ(server.results.size(), 2u);
        EXPECT_TRUE(server.results[0].isConnected);
        EXPECT_FALSE(server.results[1].isConnected);
        EXPECT_TRUE(server.results[1].hasError);
        EXPECT_EQ(server.results[1].error.category(), boost::asio::error::get_ssl_category());
        EXPECT_TRUE(server.packets.empty());
        EXPECT_EQ(server.library->LiveSocketCount(), 0u);
        ASSERT_TRUE(RunUntil(server.Loop(), [&]() { client.Pump(); return client.PeerClosed(); }));
    }
    // Gives handlers still queued after the close a chance to run and let go of their descriptors
    // before the count.
    RunFor(server.Loop(), 20ms);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(TlsTransportTest, SilentClientTimesOut) {
    // The timeout is a static setting shared by all TLS sockets, so it is shortened before the
    // client connects and put back once the wait is over.
    TlsSocket::SetHandshakeTimeoutForTesting(std::chrono::milliseconds(300));
    TransportRecorder server;
    StartServer(server);
    PlainClient client(kLoopback, port);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil(server.Loop(), [&]() { return server.Disconnected().size() == 1; }, 5s));
    TlsSocket::SetHandshakeTimeoutForTesting(TlsSocket::kHandshakeTimeout);
    // The lower bound stays 50 ms under the 300 ms that were set, so small differences in timing
    // do not fail the test, while a socket dropped at once still does.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(server.results.back().error, boost::asio::error::timed_out);
    EXPECT_EQ(server.library->LiveSocketCount(), 0u);
    ASSERT_TRUE(RunUntil(server.Loop(), [&]() { client.Pump(); return client.PeerClosed(); }));
    EXPECT_EQ(TlsSocket::kHandshakeTimeout, std::chrono::seconds(10));
}

TEST_F(TlsTransportTest, HandshakesHeldByOneSourceGiveWayToAClientFromAnother) {
    TransportRecorder server;
    server.library->SetMaxConnections(3);
    StartServer(server);
    // One source fills the table with handshakes it never begins.
    std::vector<std::unique_ptr<PlainClient>> holders;
    for (int i = 0; i < 3; ++i) {
        holders.push_back(
            std::make_unique<PlainClient>(kLoopback, port, boost::asio::ip::make_address("127.0.0.2")));
        ASSERT_TRUE(RunUntil(server.Loop(), [&]() { return server.Connected().size() == holders.size(); }));
    }
    int status = -1;
    const std::string output = SClient(server, "", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("CONNECTION ESTABLISHED"), std::string::npos) << output;
    ASSERT_TRUE(RunUntil(server.Loop(), [&]() { return server.packets.size() == 1; }));
    EXPECT_EQ(server.packets[0].data, "hello {}\n");
    // The handshake waiting longest gave way, the others still wait.
    ASSERT_TRUE(RunUntil(server.Loop(), [&]() { holders[0]->Pump(); return holders[0]->PeerClosed(); }));
    for (int i = 1; i < 3; ++i) EXPECT_TRUE(holders[i]->Pump()) << i;
}

TEST_F(TlsTransportTest, TwoLibraryEndpointsCompleteAHandshake) {
    TransportRecorder server;
    StartServer(server);
    TransportRecorder client;
    client.library->SetTlsLevel(1);
    client.library->Start(Endpoint(NextPort()), TRANSPORT_TCP);
    const ConnectionHandle outgoing = client.library->Connect("127.0.0.1", port);
    ASSERT_NE(outgoing, nullptr);
    // Each endpoint has its own loop and the handshake needs answers from both sides, so both
    // loops must be run in turn; running one alone would leave it waiting for the other.
    ASSERT_TRUE(RunUntil({&server.Loop(), &client.Loop()},
                         [&]() { return client.Connected().size() == 1 && server.Connected().size() == 1; }));
    // Connected is reported before the handshake is over, so this data may be handed over while it
    // is still going on and has to arrive all the same.
    client.library->SendDataToPeer(outgoing, Bytes("hello {}\n"));
    ASSERT_TRUE(RunUntil({&server.Loop(), &client.Loop()}, [&]() { return server.packets.size() == 1; }));
    EXPECT_EQ(server.packets[0].data, "hello {}\n");
    server.library->SendDataToPeer(server.Connected()[0], Bytes("@hello {}\n"));
    ASSERT_TRUE(RunUntil({&server.Loop(), &client.Loop()}, [&]() { return client.packets.size() == 1; }));
    EXPECT_EQ(client.packets[0].data, "@hello {}\n");
    EXPECT_EQ(client.packets[0].connection, outgoing);
    EXPECT_TRUE(client.Disconnected().empty());
    EXPECT_TRUE(server.Disconnected().empty());
}

TEST_F(TlsTransportTest, OutgoingHandshakeFailureIsRejectedAfterConnected) {
    TransportRecorder plain;
    const uint16_t plainPort = NextPort();
    plain.library->Start(Endpoint(plainPort), TRANSPORT_TCP);
    // The plain server hangs up as soon as it sees the connection, so the client's handshake gets
    // no valid answer and must fail. The client has reported the connection by then, so it owes a
    // disconnect for the same handle.
    plain.onResult = [&](IOstrelSignals::ConnectionResult& result) {
        if (result.isConnected) plain.library->Disconnect(result.connection);
    };
    TransportRecorder client;
    client.library->SetTlsLevel(1);
    client.library->Start(Endpoint(NextPort()), TRANSPORT_TCP);
    const ConnectionHandle outgoing = client.library->Connect("127.0.0.1", plainPort);
    ASSERT_TRUE(RunUntil({&plain.Loop(), &client.Loop()}, [&]() { return client.results.size() == 2; }));
    EXPECT_EQ(client.Connected(), (std::vector<ConnectionHandle>{outgoing}));
    EXPECT_EQ(client.Disconnected(), (std::vector<ConnectionHandle>{outgoing}));
    EXPECT_TRUE(client.results[1].hasError);
    EXPECT_EQ(client.library->LiveSocketCount(), 0u);
}

TEST_F(TlsTransportTest, MissingKeyWarnsAtBindAndForEachConnection) {
    TransportRecorder server;
    port = NextPort();
    server.library->SetTlsCertFile(certificates->cert);
    server.library->SetTlsLevel(1);
    // The capture has to stand before Start, because the first of the two expected warnings is
    // written while binding.
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    server.library->Start(Endpoint(port), TRANSPORT_TCP);
    PlainClient client(kLoopback, port);
    client.Send("hello {}\n");
    // Sockets are still TLS ones: the plain line cannot pass.
    ASSERT_TRUE(RunUntil(server.Loop(), [&]() { client.Pump(); return server.Disconnected().size() == 1; }));
    EXPECT_TRUE(server.packets.empty());
    const std::string text = log.Text();
    const std::string warning = "TQ5060W The TLS Level requires the cert and key to be defined";
    const std::size_t first = text.find(warning);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from one character past the first hit finds only a second occurrence: one
    // warning belongs to the bind, the other to the connection.
    EXPECT_NE(text.find(warning, first + 1), std::string::npos) << text;
}

TEST_F(TlsTransportTest, UnreadableFilesFailTheStartWithTheirStepAndName) {
    const std::string folder = certificates->Folder();
    const std::string otherCert = folder + "/other-cert.pem";
    const std::string otherKey = folder + "/other-key.pem";
    // A sound pair of its own: its key can be read but does not match the suite's certificate, so
    // loading fails at the key step and not at the certificate.
    TestCertificates::Make(otherCert, otherKey, "other");
    struct Case {
        std::string cert;
        std::string key;
        std::string dh;
        const char* step;
        std::string file;  ///< the one named
    };
    // Each row spoils one file and leaves those before it good, so loading reaches exactly the
    // step named. The last row passes a certificate as the Diffie-Hellman file: it is readable
    // PEM, but holds no such parameters.
    for (const Case& c :
         {Case{folder + "/missing.pem", certificates->key, "", "use_certificate_chain_file",
               "TLS certificate file " + folder + "/missing.pem"},
          Case{certificates->cert, otherKey, "", "use_private_key_file", "TLS key file " + otherKey},
          Case{certificates->cert, certificates->key, certificates->cert, "use_tmp_dh_file",
               "TLS Diffie-Hellman parameters file " + certificates->cert}}) {
        TransportRecorder server;
        server.library->SetTlsCertFile(c.cert);
        server.library->SetTlsKeyFile(c.key);
        server.library->SetTlsDhFile(c.dh);
        server.library->SetTlsLevel(1);
        try {
            server.library->Start(Endpoint(NextPort()), TRANSPORT_TCP);
            ADD_FAILURE() << "no exception for " << c.step;
        } catch (const boost::system::system_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.step), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
            EXPECT_EQ(e.code().category(), boost::asio::error::get_ssl_category()) << e.what();
        }
    }
}

TEST_F(TlsTransportTest, AMissingDhFileIsLeftOutWithOneWarning) {
    const std::string dh = certificates->Folder() + "/missing-dh.pem";
    TransportRecorder server;
    port = NextPort();
    server.library->SetTlsCertFile(certificates->cert);
    server.library->SetTlsKeyFile(certificates->key);
    server.library->SetTlsDhFile(dh);
    server.library->SetTlsLevel(1);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    ASSERT_EQ(server.library->Start(Endpoint(port), TRANSPORT_TCP), 1);
    // Two connections follow the start, so a warning repeated for each of them would show up as a
    // second hit below.
    for (const char* options : {"-tls1_2", "-tls1_3"}) {
        int status = -1;
        const std::string output = SClient(server, options, &status);
        EXPECT_EQ(status, 0) << options << "\n" << output;
        EXPECT_NE(output.find("CN = device-one"), std::string::npos) << output;
    }
    // Said once, at the start, not again for each connection.
    const std::string text = log.Text();
    const std::string warning = "TQ5061W Diffie-Hellman parameters file not found, TLS runs without it (" + dh + ")";
    const std::size_t first = text.find(warning);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
}

TEST_F(TlsTransportTest, LevelZeroIgnoresTheFiles) {
    TransportRecorder server;
    port = NextPort();
    // The paths lead nowhere on purpose: at level 0 Start must not open them, yet the getters
    // still return them as they were set, and the plain line gets through.
    server.library->SetTlsCertFile("/nonexistent/cert.pem");
    server.library->SetTlsKeyFile("/nonexistent/key.pem");
    server.library->SetTlsLevel(0);
    server.library->Start(Endpoint(port), TRANSPORT_TCP);
    EXPECT_EQ(server.library->GetTlsCertFile(), "/nonexistent/cert.pem");
    EXPECT_EQ(server.library->GetTlsKeyFile(), "/nonexistent/key.pem");
    EXPECT_EQ(server.library->GetTlsDhFile(), "");
    PlainClient client(kLoopback, port);
    client.Send("hello {}\n");
    ASSERT_TRUE(RunUntil(server.Loop(), [&]() { client.Pump(); return server.packets.size() == 1; }));
}

TEST_F(TlsTransportTest, ChangedFilesAreReloadedAndBrokenOnesKeepThePreviousContext) {
    const std::string folder = certificates->Folder();
    const std::string cert = folder + "/reload-cert.pem";
    const std::string key = folder + "/reload-key.pem";
    // A pair of its own, since this test overwrites the files and the suite's certificates must
    // stay as they are.
    TestCertificates::Make(cert, key, "device-one");
    TransportRecorder server;
    port = NextPort();
    server.library->SetTlsCertFile(cert);
    server.library->SetTlsKeyFile(key);
    server.library->SetTlsLevel(1);
    server.library->Start(Endpoint(port), TRANSPORT_TCP);
    EXPECT_NE(SClient(server).find("CN = device-one"), std::string::npos);

    // The server is not restarted; the new name in the next handshake shows that the changed files
    // were picked up for that connection.
    TestCertificates::Make(cert, key, "device-two");
    EXPECT_NE(SClient(server).find("CN = device-two"), std::string::npos);

    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
        // Only the certificate is spoiled. The reload must fail as a whole and leave the context
        // with device-two in use, so clients are still served.
        std::ofstream(cert, std::ios::trunc) << "not a certificate\n";
        const std::string output = SClient(server);
        EXPECT_NE(output.find("CN = device-two"), std::string::npos) << output;
        EXPECT_NE(log.Text().find("TQ5060W TLS files not reloaded, the previous ones stay in use"), std::string::npos)
            << log.Text();
    }

    // A failed reload must not end reloading: once the files are good again, the next connection
    // gets them.
    TestCertificates::Make(cert, key, "device-three");
    EXPECT_NE(SClient(server).find("CN = device-three"), std::string::npos);
}

/// The TLS files named from the working directory, resolved by openat2 and by the walk.
class TlsFilesTest : public TlsTransportTest, public testing::WithParamInterface<bool> {
protected:
    // Being a member, it holds from before the test body until after it. GetParam() can be used
    // here because googletest sets the parameter before it builds the fixture.
    sturmetest::WalkOnlyWhile _walk{GetParam()};
};

TEST_P(TlsFilesTest, AFileNamedFromTheWorkingDirectoryIsReadBeneathIt) {
    namespace fs = std::filesystem;
    struct File {
        std::string name, source;
        const char* kind;
        const char* step;
    };
    // The order is that of the arguments of Load, so one index picks the file, its path and the
    // wording of its error.
    const File files[] = {
        {"cert.pem", certificates->cert, "TLS certificate file", "use_certificate_chain_file"},
        {"key.pem", certificates->key, "TLS key file", "use_private_key_file"},
        {"dh.pem", certificates->dh, "TLS Diffie-Hellman parameters file", "use_tmp_dh_file"},
    };
    // Elsewhere, copies of the same files: what a link leading out finds would load.
    zqtest::TempDir away;
    for (const File& file : files) fs::copy_file(file.source, away / file.name);
    // Each makes the file `name` reachable as it says from the working directory, which
    // holds the good copies in "Kept": the path it is named by.
    using Make = std::function<std::string(const std::string& name)>;
    const auto linked = [](const std::string& target, const std::string& link, const std::string& path) {
        // The target is stored as text and a relative one is resolved from the folder of the link,
        // not from the working directory, so callers write it as seen from there.
        if (::symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink " + link);
        return path;
    };
    const auto padded = [](std::size_t size) {
        return [size](const std::string& name) {
            std::string text;
            {
                std::ifstream in("Kept/" + name);
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            // Lines of 63 '#' and a line end make 64 bytes each. They stand after the PEM block,
            // where the PEM reader ignores them, so only the size changes and not the content.
            const std::string line(63, '#');
            while (text.size() + line.size() + 1 <= size) text += line + "\n";
            // Fills what is less than a whole line. With 1000 bytes and a size of 1200, three
            // lines bring the text to 1192 and 8 more '#' complete it. The kept file must not be
            // longer than the size asked for.
            text.append(size - text.size(), '#');
            std::ofstream("padded-" + name) << text;
            return "padded-" + name;
        };
    };
    struct Case {
        const char* what;
        Make make;
        bool usable;
        bool fifo = false;
    };
    // The rule behind the rows: a relative name must end beneath the working directory, and links
    // on the way are fine as long as they stay inside. An absolute name is the operator's own
    // choice and may pass through a link that leads out. In both, the file must be a regular one
    // within the size bound.
    const Case cases[] = {
        {"as it lies", [](const std::string& name) { return "Kept/" + name; }, true},
        {"its folder a link out",
         [&](const std::string& name) { return linked(away.path(), "tls", "tls/" + name); }, false},
        {"its name a link out", [&](const std::string& name) { return linked(away / name, name, name); }, false},
        {"its name a relative link up and out",
         [&](const std::string& name) {
             return linked("../" + fs::path(away.path()).filename().string() + "/" + name, name, name);
         },
         false},
        {"its folder an absolute link inside",
         [&](const std::string& name) { return linked(fs::current_path() / "Kept", "tls", "tls/" + name); }, true},
        {"its folder a relative link inside",
         [&](const std::string& name) { return linked("Kept", "tls", "tls/" + name); }, true},
        {"its name an absolute link inside",
         [&](const std::string& name) { return linked(fs::current_path() / "Kept" / name, name, name); }, true},
        {"its name a relative link up and back inside",
         [&](const std::string& name) {
             // From "sub" the target climbs one level, back to the working directory and no
             // higher, so it stays inside although it contains "..".
             fs::create_directory("sub");
             return linked("../Kept/" + name, "sub/" + name, "sub/" + name);
         },
         true},
        {"the operator's absolute path through a link out",
         [&](const std::string& name) {
             return linked(away.path(), "out", (fs::current_path() / "out" / name).string());
         },
         true},
        {"at the size bound", padded(TlsContext::kMaxFileBytes), true},
        {"past the size bound", padded(TlsContext::kMaxFileBytes + 1), false},
        {"a FIFO", [](const std::string& name) { return "fifo-" + name; }, false, true},
        {"the operator's FIFO",
         [](const std::string& name) { return (fs::current_path() / ("fifo-" + name)).string(); }, false, true},
    };
    for (const Case& c : cases) {
        // Each case is tried on each of the three files while the other two stay good, so an error
        // can only come from the file under test.
        for (std::size_t which = 0; which < std::size(files); ++which) {
            SCOPED_TRACE(std::string(files[which].name) + " " + c.what);
            // A new working directory for each round, so links and folders such as "tls" from the
            // round before are not in the way. The cases are functions for this reason: they ask
            // for the current path only when called.
            sturmetest::TestDirectory directory;
            fs::create_directory("Kept");
            std::vector<std::string> paths;
            for (const File& file : files) {
                fs::copy_file(file.source, "Kept/" + file.name);
                paths.push_back("Kept/" + file.name);
            }
            paths[which] = c.make(files[which].name);
            // The FIFO cases only return a name; the FIFO is made here, at that path, and must
            // exist before Load runs.
            std::unique_ptr<WatchedFifo> fifo = c.fifo ? std::make_unique<WatchedFifo>(paths[which]) : nullptr;
            TlsContext tls;
            try {
                EXPECT_TRUE(tls.Load(paths[0], paths[1], paths[2]));
                // Reached only if Load did not throw, so a case that should have been refused
                // fails here, and one refused wrongly fails in the handler below.
                EXPECT_TRUE(c.usable) << "loaded";
                EXPECT_NE(SSL_CTX_get0_certificate(tls.Server().native_handle()), nullptr);
            } catch (const boost::system::system_error& e) {
                EXPECT_FALSE(c.usable) << e.what();
                const std::string named = std::string(files[which].kind) + " " + paths[which] + " cannot be used, " +
                                          files[which].step;
                EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
                EXPECT_EQ(e.code().category(), boost::asio::error::get_ssl_category()) << e.what();
            }
            // A count above zero would mean that the FIFO was opened for reading; it has to be
            // recognised and refused without that.
            if (fifo) { EXPECT_EQ(fifo->Opened(), 0) << "the start waited on a FIFO"; }
        }
    }
}

TEST_P(TlsFilesTest, AReloadReadsTheFilesBeneathTheWorkingDirectoryToo) {
    namespace fs = std::filesystem;
    sturmetest::TestDirectory directory;
    zqtest::TempDir away;
    // A valid pair with a name of its own: if the link were followed, loading would succeed and
    // the client would see "outside", so the name alone tells which files were used.
    TestCertificates::Make(away / "cert.pem", away / "key.pem", "outside");
    fs::create_directory("tls");
    fs::copy_file(certificates->cert, "tls/cert.pem");
    fs::copy_file(certificates->key, "tls/key.pem");
    TransportRecorder server;
    port = NextPort();
    server.library->SetTlsCertFile("tls/cert.pem");
    server.library->SetTlsKeyFile("tls/key.pem");
    server.library->SetTlsLevel(1);
    ASSERT_EQ(server.library->Start(Endpoint(port), TRANSPORT_TCP), 1);
    EXPECT_NE(SClient(server).find("CN = device-one"), std::string::npos);

    // Another program puts a link to its own files in the place of the folder.
    fs::rename("tls", "held");
    // The configured names stay the same, but "tls/cert.pem" now leads out of the working
    // directory. The reload must refuse it and keep the context loaded from the real folder.
    fs::create_directory_symlink(away.path(), "tls");
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    const std::string output = SClient(server);
    EXPECT_NE(output.find("CN = device-one"), std::string::npos) << output;
    EXPECT_EQ(output.find("CN = outside"), std::string::npos) << output;
    EXPECT_NE(log.Text().find("TQ5060W TLS files not reloaded, the previous ones stay in use (TLS certificate file "
                              "tls/cert.pem cannot be used"),
              std::string::npos)
        << log.Text();
}

// Bool() runs each TlsFilesTest twice, with false and with true, so both ways of resolving a path
// must give the same results.
INSTANTIATE_TEST_SUITE_P(OpenAt2AndWalk, TlsFilesTest, testing::Bool(), sturmetest::ResolutionName);

}  // namespace
