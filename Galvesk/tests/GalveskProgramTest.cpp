// The installed galvesk on loopback, started in a fresh working directory with syslog off:
// its refusals of bad start-up settings, its answers with the defaults and with a
// descriptor file, its publications, its events, TLS, and its orderly stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LineClient.h"
#include "TempDir.h"
#include "TransportTestSupport.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using zqtest::ChildProcess;
using zqtest::occurrences;

// The constructor of the fixture moves into a temporary directory before a test starts the
// program, so the path has to be absolute; a relative one would no longer lead to it.
const char* const kGalvesk = "/usr/bin/galvesk";
// No test hands this port to the program: it is the one the program listens on by default, so the
// two must agree. As it is fixed, tests of this fixture cannot run side by side on one host.
constexpr uint16_t kPort = 4197;
constexpr int kStartMs = 20000;
constexpr int kStopMs = 20000;

/// Whether `type` (SOCK_STREAM or SOCK_DGRAM) can bind 127.0.0.1:4197 (false: it is taken).
bool PortFree(int type) {
    // Binding is the whole probe: the kernel refuses the address while another socket holds it.
    // Without a socket the port is reported as taken, so a check that it is free fails instead of
    // passing unproved.
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0) return false;
    // A TCP connection of an earlier test still in TIME_WAIT does not make the port taken.
    // (UDP keeps it off: the device's own datagram socket allows address reuse.)
    if (type == SOCK_STREAM) {
        // On Linux this option only gets past connections that are winding down; a bind to an
        // address where another socket still listens fails all the same, so a live device is
        // noticed.
        const int reuse = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is closed straight after the bind, because a probe left open would itself hold
    // the port and keep the next device from starting.
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

/// Each test in a fresh working directory, with syslog off and no other device setting
/// from the environment.
class GalveskProgramTest : public testing::Test {
protected:
    // The old directory is noted before the move, or it could not be restored. The program is
    // expected to inherit both the directory and the environment, so the relative paths the tests
    // write, such as "Device/Event/Event.log", are the ones it looks at.
    GalveskProgramTest() {
        _previous = std::filesystem::current_path();
        std::filesystem::current_path(_dir.path());
        setenv("Galvesk_Syslog", "no", 1);
    }
    // The body runs before the members are destroyed, so the process has already left the
    // temporary directory when `_dir` goes away.
    ~GalveskProgramTest() override {
        std::filesystem::current_path(_previous);
        // These are the variables the tests of this fixture set. A test that sets a new one must
        // add it here, since the environment belongs to the whole process and would carry over
        // into the next test. Galvesk_Syslog needs no entry: the constructor overwrites it each
        // time.
        for (const char* name : {"Galvesk_Listener", "Galvesk_FirmwareVersion", "Galvesk_Mode", "Galvesk_TlsLevel",
                                 "Galvesk_TlsCertFile", "Galvesk_TlsKeyFile", "Galvesk_TlsDhFile"})
            unsetenv(name);
    }

    /// galvesk with `args`, its input a pipe when `withInput`, else /dev/null.
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> args = {}, bool withInput = false) {
        // The program's path goes in front as the first argument. `args` is taken by value, so the
        // caller's list, such as that of a case table, stays as it was.
        args.insert(args.begin(), kGalvesk);
        auto device = std::make_unique<ChildProcess>(args, withInput);
        device->launch();
        return device;
    }
    /// Started and listening.
    std::unique_ptr<ChildProcess> StartListening(bool withInput = false) {
        // A failed wait is reported with EXPECT, as the ASSERT macros return nothing and so cannot
        // stand in a function with a result. The device is handed back even then, and the caller's
        // later checks fail in turn.
        auto device = Start({}, withInput);
        EXPECT_TRUE(device->waitForOutput("TQD004I Networking started", 1, kStartMs))
            << device->output() << device->errors();
        return device;
    }
    // Joins both streams, so a check for a message does not depend on which of the two the program
    // writes it to.
    static std::string Everything(const ChildProcess& device) { return device.output() + device.errors(); }

    zqtest::TempDir _dir;
    std::filesystem::path _previous;
};

// Each case must end the program by itself with status 255, name the reason, and never get as far
// as networking. An exit status keeps only eight bits, so 255 is also how -1 would show.
TEST_F(GalveskProgramTest, BadStartUpSettingsEndTheProgram) {
    struct Case {
        std::vector<std::string> args;
        // Null and "" differ here: null removes the variable, so the built-in listener applies,
        // while "" is a setting that is present but empty, which the third case expects to be
        // refused.
        const char* listener;  ///< Galvesk_Listener, null for none
        std::vector<std::string> messages;
    };
    // The first case gives "-c" with another option where its value belongs, the second gives "-l"
    // twice. The third has valid arguments and fails on its listener, first as an invalid setting
    // and then for want of any listener.
    const std::vector<Case> cases = {
        {{"-c", "-l", "info"}, nullptr, {"TQ0032E Function argument is null"}},
        {{"-l", "info", "-l", "debug"}, nullptr, {"TQ0020E Program argument duplicated"}},
        {{}, "", {"TQD032E Invalid listener setting ()", "TQ8410E No listener defined"}},
    };
    for (const Case& c : cases) {
        // The first message names the case in a failure report, so no case may have an empty
        // message list.
        SCOPED_TRACE(c.messages.front());
        // Set or removed for each case, so that none inherits the listener of the case before it.
        if (c.listener != nullptr)
            setenv("Galvesk_Listener", c.listener, 1);
        else
            unsetenv("Galvesk_Listener");
        // StartListening would not do here, as it waits for the very line that must not appear.
        auto device = Start(c.args);
        EXPECT_EQ(device->wait(kStopMs), 255) << Everything(*device);
        for (const std::string& message : c.messages) EXPECT_THAT(Everything(*device), HasSubstr(message));
        // The program has ended by now, so a missing line is really missing and not merely late.
        EXPECT_THAT(Everything(*device), Not(HasSubstr("TQD004I")));
        EXPECT_TRUE(PortFree(SOCK_STREAM)) << "nothing listens";
        EXPECT_TRUE(PortFree(SOCK_DGRAM));
    }
}

// Runs twice in an empty directory, once with no firmware version set and once with "1.0". The
// second run needs the port of the first, so each run stops its device before the loop goes on.
TEST_F(GalveskProgramTest, DefaultsServeTheDeviceStateAndDisco) {
    for (const char* firmware : {"", "1.0"}) {
        SCOPED_TRACE(firmware);
        // For "" the variable is left unset, which tests the default rather than an empty setting.
        if (*firmware != '\0') setenv("Galvesk_FirmwareVersion", firmware, 1);
        auto device = StartListening();
        EXPECT_THAT(device->output(), HasSubstr("TQD001I Tarvinox Virtual Device Version 1.3.0 (Build 99)"));
        // The device must hold the port for both protocols, as a stream listener and as a datagram
        // socket.
        EXPECT_FALSE(PortFree(SOCK_STREAM));
        EXPECT_FALSE(PortFree(SOCK_DGRAM));
        LineClient client("127.0.0.1", kPort);
        // The version fills the field after the state: "1.0" gives "Running,1.0," and no version
        // gives "Running,,". Starting from a std::string lets the character arrays be joined with
        // +.
        EXPECT_EQ(client.RoundTrip("getdevicestate {}"),
                  std::string("@getdevicestate {\"devicestate\":\"127.0.0.1:4197:Running,") + firmware + ",\"}");
        // The members come back sorted by name and not in the order asked: name, ip, port is
        // answered as ip, name, port.
        EXPECT_EQ(client.RoundTrip(R"(disco {"params":["name","ip","port"]})"),
                  R"(@disco {"ip":"127.0.0.1","name":"Galvesk","port":"4197"})");
        ASSERT_TRUE(device->stop());
        EXPECT_EQ(device->status(), 0) << Everything(*device);
    }
}

// Two devices are started with the same default listener. The later one must give up with a
// message that points at the likely cause, and the earlier one must go on serving.
TEST_F(GalveskProgramTest, ASecondInstanceOnTheSameListenerStops) {
    auto first = StartListening();
    // The second instance gets a directory of its own, so the listener is what the two compete
    // for, not the files in the working directory.
    const std::string elsewhere = _dir.path() + "/second";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::current_path(elsewhere);
    auto second = Start();
    EXPECT_EQ(second->wait(kStopMs), 255) << Everything(*second);
    EXPECT_THAT(Everything(*second), HasSubstr("TQ8419E Failed running stack driver. Is Galvesk already running?"));
    // A process that still runs could have lost its listener, so a new client also has to get an
    // answer.
    EXPECT_TRUE(first->running());
    LineClient client("127.0.0.1", kPort);
    EXPECT_THAT(client.RoundTrip("getdevicestate {}"), HasSubstr("Running"));
}

// Two runs in the same directory, the first without a descriptor file and the second with one. The
// inner scope ends the first client and device before the second run starts.
TEST_F(GalveskProgramTest, TheDescriptorFileIsServedElseTheBuiltInModelWithoutError) {
    {
        auto device = StartListening();
        LineClient client("127.0.0.1", kPort);
        // Asking for one parameter is answered with the path of its parent, so the answer names
        // "/configuration/device" and carries "classname" inside its value.
        EXPECT_THAT(client.RoundTrip(R"(get {"path":"/configuration/device/classname"})"),
                    HasSubstr(R"(@get {"path":"/configuration/device")"));
        const std::string gain = client.RoundTrip(R"(get {"path":"/mix/gain"})");
        EXPECT_THAT(gain, StartsWith("@get ")) << "an answer came";
        // The built-in model must not already hold a gain of "3"; otherwise the second half could
        // not tell the file from the built-in model.
        EXPECT_THAT(gain, Not(HasSubstr(R"("gain":"3")")));
        ASSERT_TRUE(device->stop());
        // TQD035E: the default TLS files, which this directory does not hold.
        EXPECT_FALSE(std::regex_search(Everything(*device), std::regex("TQ(?!D035E)D?[0-9]+E ")))
            << "no error without a descriptor file: " << Everything(*device);
    }
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json",
              R"({".type":"obj","mix":{".type":"obj","gain":{".type":"param",".value":"3"}}})");
    // The descriptor was written while no device was running, so it is in place before this one
    // starts.
    auto device = StartListening();
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(get {"path":"/mix/gain"})"), R"(@get {"path":"/mix","value":{"gain":"3"}})");
    ASSERT_TRUE(device->stop());
    EXPECT_EQ(device->status(), 0);
}

// The descriptor asks for 2000000 entries made from one prototype. With the cap at 64 the indices
// run from 0 to 63, so 63 is the last that answers with the prototype's "eth" and 64 is the first
// not found.
TEST_F(GalveskProgramTest, AnInterfaceListOfTwoMillionIsCappedAt64) {
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json",
              R"({".type":"obj","commonConfig":{".type":"obj","nwInterfaces":{".type":"obj",".size":"2000000",
                  ".prototype":{".type":"obj","name":{".type":"param",".value":"eth"}}}}})");
    auto device = StartListening();
    // The output is searched at once, without a further wait. That holds as long as the descriptor
    // is read, and its warning printed, before the networking line that StartListening waits for.
    EXPECT_THAT(device->output(), HasSubstr("TQD006W Descriptor list size capped at 64 (/commonConfig/nwInterfaces)"));
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(get {"path":"/commonConfig/nwInterfaces/63/name"})"),
              R"(@get {"path":"/commonConfig/nwInterfaces/63","value":{"name":"eth"}})");
    EXPECT_THAT(client.RoundTrip(R"(get {"path":"/commonConfig/nwInterfaces/64/name"})"),
                HasSubstr("Path not found."));
    ASSERT_TRUE(device->stop());
    EXPECT_EQ(device->status(), 0) << Everything(*device);
}

// Sends configuration requests as datagrams and reads the outcome back over TCP. The parameter
// "node" is write-only, so the readable "name" is what shows whether a request was applied.
TEST_F(GalveskProgramTest, SetconfigWritesAWriteOnlyParameterWithTheRest) {
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json",
              R"({".type":"obj","commonConfig":{".type":"obj","name":{".type":"param",".value":"dev1"},
                  "node":{".type":"param",".access":"wo"}}})");
    // A controller answers configuration requests, which come as datagrams from another
    // device's discovery port.
    setenv("Galvesk_Mode", "controller", 1);
    auto device = StartListening();
    transporttest::DatagramCapture peer(false, kPort, boost::asio::ip::make_address("127.0.0.2"));
    const auto answer = [&peer](const std::string& line) {
        const std::size_t before = peer.Datagrams().size();
        peer.SendTo(line + "\n", boost::asio::ip::make_address("127.0.0.1"), kPort);
        for (int i = 0; i < 100 && peer.Datagrams().size() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            peer.Pump();
        }
        return peer.Datagrams().size() > before ? peer.Datagrams().back().bytes : std::string("<none>");
    };
    LineClient client("127.0.0.1", kPort);
    // The answer to a datagram is compared together with its line end, unlike the lines that
    // RoundTrip returns.
    EXPECT_EQ(answer(R"(setconfig {"name":"dev2","node":"n1"})"), "@setconfig {\"errno\":\"0\"}\n");
    EXPECT_EQ(client.RoundTrip(R"(get {"path":"/commonConfig/name"})"),
              R"(@get {"path":"/commonConfig","value":{"name":"dev2"}})");
    // A value refused leaves the others, the write-only one included, as they were.
    EXPECT_EQ(answer(R"(setconfig {"name":"dev3","node":"n2","location":"x"})"), "@setconfig {\"errno\":\"-1\"}\n");
    // The descriptor has no "location", so the whole request is refused with -1. The name still
    // reads "dev2" and not "dev3", though it came first in the request.
    EXPECT_EQ(client.RoundTrip(R"(get {"path":"/commonConfig/name"})"),
              R"(@get {"path":"/commonConfig","value":{"name":"dev2"}})");
    ASSERT_TRUE(device->stop());
    EXPECT_EQ(device->status(), 0) << Everything(*device);
}

// The simulation file names a path, and a client subscribed to that path must receive the event
// without anything else being sent to the device. The space in "/channel 1/mute" has to survive
// the file, the subscription and the event.
TEST_F(GalveskProgramTest, ASimulatedEventReachesItsSubscriber) {
    zqtest::writeFileCreatingFolders("Device/Event/Simulation", "2,/channel 1/mute\n");
    auto device = StartListening();
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(subscribeevent {"path":"/channel 1/mute"})"),
              R"(@subscribeevent {"path":"/channel 1/mute"})");
    // The total wait is limited by the clock and each read by one second, so silence cannot hold
    // the loop much beyond 15 seconds. Other lines are passed over until the expected event comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string line;
    bool raised = false;
    while (!raised && std::chrono::steady_clock::now() < deadline) {
        if (client.ReadLine(line, std::chrono::seconds(1)))
            raised = line == R"(event {"path":"/channel 1/mute","value":"Running"})";
    }
    EXPECT_TRUE(raised) << "last line: " << line << "\n" << Everything(*device);
}

// A log that already has a line is put in place first, so that a device which overwrote the file
// instead of appending to it would be found out.
TEST_F(GalveskProgramTest, AStoredChangeIsAppendedToTheEventLog) {
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json",
              R"({".type":"obj","mix":{".type":"obj","gain":{".type":"param",".value":"3"}}})");
    zqtest::writeFileCreatingFolders("Device/Event/Event.log", "earlier\n");
    auto device = StartListening();
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(set {"path":"/mix/gain","value":"7"})"),
              R"(@set {"path":"/mix","value":{"gain":"7"}})");
    // The log is read after the stop, when the device can no longer be in the middle of writing
    // it.
    ASSERT_TRUE(device->stop());
    const std::string log = zqtest::readFile("Device/Event/Event.log");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix: the result is 0 when the old line still leads and npos otherwise.
    EXPECT_EQ(log.rfind("earlier\n", 0), 0u) << log;
    EXPECT_THAT(log, HasSubstr(R"("/mix/gain")"));
    EXPECT_THAT(log, HasSubstr(R"("7")"));
}

// Sets one write-only and one readable parameter side by side. The readable one shows that values
// do reach the log, so the mask on the other comes from its access and not from a log that hides
// everything.
TEST_F(GalveskProgramTest, AWriteOnlyValueReachesTheEventLogMasked) {
    // Any peer can fetch the event log, while its own get of a write-only value is refused.
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json",
              R"({".type":"obj","setup":{".type":"obj",
                  "key":{".type":"param",".access":"wo",".value":""},
                  "name":{".type":"param",".value":""}}})");
    zqtest::writeFileCreatingFolders("Device/Event/Event.log", "");
    auto device = StartListening();
    LineClient client("127.0.0.1", kPort);
    EXPECT_THAT(client.RoundTrip(R"(set {"path":"/setup/key","value":"hunter2"})"), StartsWith("@set "));
    EXPECT_THAT(client.RoundTrip(R"(set {"path":"/setup/name","value":"cam1"})"), StartsWith("@set "));
    ASSERT_TRUE(device->stop());
    const std::string log = zqtest::readFile("Device/Event/Event.log");
    EXPECT_THAT(log, HasSubstr(R"("/setup/key","default","***")")) << log;
    EXPECT_THAT(log, HasSubstr(R"("/setup/name","default","cam1")")) << log;
    // Searched for in the whole log, so the value may not turn up in another column or row either.
    EXPECT_THAT(log, Not(HasSubstr("hunter2"))) << log;
}

// The subscriber watches the parent "/setup" and so would hear of both parameters. The write-only
// one is set first: had it been published, it would be the first line the subscriber reads, so no
// wait for silence is needed.
TEST_F(GalveskProgramTest, ASetOfAWriteOnlyValueIsAnsweredAsAppliedAndPublishesNothing) {
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json",
              R"({".type":"obj","setup":{".type":"obj",
                  "key":{".type":"param",".access":"wo",".value":""},
                  "name":{".type":"param",".value":""}}})");
    auto device = StartListening();
    LineClient subscriber("127.0.0.1", kPort);
    EXPECT_THAT(subscriber.RoundTrip(R"(subscribe {"path":"/setup"})"), StartsWith("@subscribe "));
    LineClient client("127.0.0.1", kPort);
    // The reply has the same form as for a readable value, with "***" in place of the text that
    // was sent.
    EXPECT_EQ(client.RoundTrip(R"(set {"path":"/setup/key","value":"hunter2"})"),
              R"(@set {"path":"/setup","value":{"key":"***"}})");
    EXPECT_EQ(client.RoundTrip(R"(set {"path":"/setup/name","value":"cam1"})"),
              R"(@set {"path":"/setup","value":{"name":"cam1"}})");
    // The first line the subscriber hears is the readable change.
    std::string line;
    EXPECT_TRUE(subscriber.ReadLine(line)) << Everything(*device);
    EXPECT_EQ(line, R"(publish {"path":"/setup","value":{"name":"cam1"}})");
    ASSERT_TRUE(device->stop());
    EXPECT_EQ(device->status(), 0) << Everything(*device);
}

// Three clients subscribe to the same parameter in different ways, a fourth changes it once, and
// each subscriber must get one publication with the path spelt as in its own subscription.
TEST_F(GalveskProgramTest, SubscribersHearAChangeUnderThePathAsTheySpeltIt) {
    // The descriptor's path comes from the build. It is opened after the move into the temporary
    // directory, so it has to be absolute.
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", zqtest::readFile(COMPLIANCE_DESCRIPTOR));
    auto device = StartListening();
    // The descriptor's own spelling, the root, and the parameter itself.
    LineClient a("127.0.0.1", kPort);
    LineClient root("127.0.0.1", kPort);
    LineClient exact("127.0.0.1", kPort);
    EXPECT_THAT(a.RoundTrip(R"(subscribe {"path":"/commonConfig"})"), StartsWith("@subscribe "));
    // With this second subscription the client is covered twice for the same change, which makes
    // the check for a single publication below mean something.
    EXPECT_THAT(a.RoundTrip(R"(subscribe {"path":"/"})"), StartsWith("@subscribe "));
    EXPECT_THAT(root.RoundTrip(R"(subscribe {"path":"/"})"), StartsWith("@subscribe "));
    EXPECT_THAT(exact.RoundTrip(R"(subscribe {"path":"/CommonConfig/Name"})"), StartsWith("@subscribe "));
    // The client that makes the change holds no subscription, so only its own reply comes back to
    // it.
    LineClient b("127.0.0.1", kPort);
    EXPECT_EQ(b.RoundTrip(R"(set {"path":"/commonConfig/name","value":"renamed"})"),
              R"(@set {"path":"/commonConfig","value":{"name":"renamed"}})");
    // The last part of a path moves into the value, so "/CommonConfig/Name" is published as
    // "/CommonConfig" with the member "Name". A subscription to the root spells no part of the
    // path below it, and there the path comes in lower case.
    const struct {
        LineClient* client;
        const char* publication;
    } subscribers[] = {
        {&a, R"(publish {"path":"/commonConfig","value":{"name":"renamed"}})"},
        {&root, R"(publish {"path":"/commonconfig","value":{"name":"renamed"}})"},
        {&exact, R"(publish {"path":"/CommonConfig","value":{"Name":"renamed"}})"},
    };
    for (const auto& subscriber : subscribers) {
        std::string line;
        EXPECT_TRUE(subscriber.client->ReadLine(line)) << Everything(*device);
        EXPECT_EQ(line, subscriber.publication);
        // Nothing more may come within 300 ms, or a client with two matching subscriptions was
        // told twice.
        EXPECT_TRUE(subscriber.client->Silent(std::chrono::milliseconds(300))) << "one publication each";
    }
    ASSERT_TRUE(device->stop());
    EXPECT_EQ(device->status(), 0) << Everything(*device);
}

// One client fills each kind of subscription to its limit, then goes beyond each limit in turn.
// The refusals must leave what it already holds working, which the set by another client and the
// poll at the end show.
TEST_F(GalveskProgramTest, APeersSubscriptionsArePastTheirBoundsRefusedAndTheRestServed) {
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", zqtest::readFile(COMPLIANCE_DESCRIPTOR));
    auto device = StartListening();
    LineClient hostile("127.0.0.1", kPort);
    // Filled to each bound (64 formats on a path, 64 polls, 256 event paths), each line answered.
    std::string formats = "subscribe [{\"path\":\"/commonConfig/name\"}";
    // The plain entry and f1 to f63 make 64 formats. The path is spelt differently from the first
    // entry, yet all of them count against one path, as the refusal of the next one shows.
    for (int i = 1; i < 64; ++i) formats += ",{\"path\":\"/CommonConfig/Name\",\"format\":\"f" + std::to_string(i) + "\"}";
    EXPECT_THAT(hostile.RoundTrip(formats + "]"), StartsWith("@subscribe ["));
    // ASSERT ends the test at the first wrong answer, as the refusals further down mean nothing
    // unless all 64 polls were accepted.
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(hostile.RoundTrip("subscribepoll {\"name\":\"p" + std::to_string(i) +
                                    "\",\"targets\":[\"/commonConfig/name\"]}"),
                  "@subscribepoll ");
    }
    for (int i = 0; i < 256; ++i) {
        const std::string path = "/e/" + std::to_string(i);
        ASSERT_EQ(hostile.RoundTrip("subscribeevent {\"path\":\"" + path + "\"}"),
                  "@subscribeevent {\"path\":\"" + path + "\"}");
    }
    std::string targets;
    // Counts from 0 to 1024 inclusive, which gives 1025 targets; the first one goes without the
    // leading comma.
    for (int i = 0; i <= 1024; ++i) targets += i ? ",\"/commonConfig/name\"" : "\"/commonConfig/name\"";
    // The long format goes to a path that is already full, and the long event path to a client
    // whose event subscriptions are used up, yet both are refused for their length: that check
    // comes first. The row with too many targets reuses the name "p0", so the number of polls does
    // not get in its way.
    const struct {
        std::string line;
        const char* refusal;
    } pastBounds[] = {
        {R"(subscribe {"path":"/commonconfig/NAME","format":"one more"})", "Too many formats."},
        {R"(subscribe {"path":"/commonConfig/name","format":")" + std::string(257, 'f') + "\"}", "Format too long."},
        {R"(subscribepoll {"name":"one more","targets":["/commonConfig/name"]})", "Too many polls."},
        {R"(subscribepoll {"name":"p0","targets":[)" + targets + "]}", "Too many targets."},
        {R"(subscribeevent {"path":"/e/one more"})", "Too many event subscriptions."},
        {R"(subscribeevent {"path":"/)" + std::string(1024, 'e') + "\"}", "Path too long."},
    };
    for (const auto& c : pastBounds) {
        SCOPED_TRACE(c.refusal);
        const std::string reply = hostile.RoundTrip(c.line);
        EXPECT_THAT(reply, HasSubstr(c.refusal));
        // An accepted event subscription is answered with its own path, so the end of the request
        // must not come back in a refusal.
        EXPECT_THAT(reply, Not(HasSubstr("one more\"}")));
    }
    // What it holds is still served: another peer's set reaches each of its formats.
    LineClient other("127.0.0.1", kPort);
    EXPECT_EQ(other.RoundTrip(R"(set {"path":"/commonConfig/name","value":"renamed"})"),
              R"(@set {"path":"/commonConfig","value":{"name":"renamed"}})");
    std::string publication;
    EXPECT_TRUE(hostile.ReadLine(publication)) << Everything(*device);
    EXPECT_THAT(publication, StartsWith("publish ["));
    // One change must be published once for each of the 64 formats, all in a single line, and the
    // refused ones must add nothing to the count.
    EXPECT_EQ(occurrences(publication, "renamed"), 64u) << publication;
    EXPECT_EQ(occurrences(publication, "\"format\":\"f63\""), 1u) << publication;
    // The refused request used the name of this poll with 1025 targets. The poll still answers
    // with its one target, so the refusal did not replace it.
    EXPECT_THAT(hostile.RoundTrip(R"(poll {"name":"p0"})"), HasSubstr(R"("targets":["renamed"])"));
    ASSERT_TRUE(device->stop());
    EXPECT_EQ(device->status(), 0) << Everything(*device);
    for (const char* logged : {"Subscription refused", "Line refused (Too many targets.)", "Event subscription refused"})
        EXPECT_THAT(Everything(*device), HasSubstr(logged));
}

// First the same TLS files are given in two ways and must serve alike, a TLS client being answered
// and a plain one dropped. Then four unusable combinations of certificate and key must each end
// the program with a message naming the file.
TEST_F(GalveskProgramTest, TlsClientsAreServedAndPlainOnesDropped) {
    transporttest::TestCertificates certificates;
    // TLS from the environment, and from a settings file the operator names outside the
    // working directory, which names its files and the log folder by absolute paths.
    zqtest::TempDir etc;
    const std::string logs = etc / "logs";
    std::filesystem::create_directories(logs);
    // One setting to a line, its name and value parted by a space. All the paths are absolute and
    // lie outside the working directory, which a file named with "-g" from outside may do.
    const std::string settings =
        etc.write("Galvesk.conf", "tls-level 1\ntls-cert-file " + certificates.cert + "\ntls-key-file " +
                                      certificates.key + "\ntls-dh-file " + certificates.dh + "\nlog-path " + logs + "\n");
    // The environment goes first. The round with the file removes the four variables, so its TLS
    // settings can have come from the file alone.
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "-g " + settings : std::string("environment"));
        if (!fromFile) {
            setenv("Galvesk_TlsLevel", "1", 1);
            setenv("Galvesk_TlsCertFile", certificates.cert.c_str(), 1);
            setenv("Galvesk_TlsKeyFile", certificates.key.c_str(), 1);
            setenv("Galvesk_TlsDhFile", certificates.dh.c_str(), 1);
        } else {
            for (const char* name : {"Galvesk_TlsLevel", "Galvesk_TlsCertFile", "Galvesk_TlsKeyFile", "Galvesk_TlsDhFile"})
                unsetenv(name);
        }
        auto device = Start(fromFile ? std::vector<std::string>{"-g", settings} : std::vector<std::string>{});
        ASSERT_TRUE(device->waitForOutput("TQD004I Networking started", 1, kStartMs)) << Everything(*device);
        {
            // The scope closes the TLS client before the plain one connects.
            LineClient secure("127.0.0.1", kPort, true);
            EXPECT_EQ(secure.RoundTrip("getdevicestate {}"),
                      R"(@getdevicestate {"devicestate":"127.0.0.1:4197:Running,,"})");
        }
        LineClient plain("127.0.0.1", kPort);
        // The plain line is sent where the device expects a TLS handshake, so it must bring no
        // answer at all; the long wait leaves room for the device to give up on the handshake.
        ASSERT_TRUE(plain.Send("getdevicestate {}\n"));
        std::string line;
        EXPECT_FALSE(plain.ReadLine(line, std::chrono::seconds(30))) << "answered in plain text: " << line;
        EXPECT_TRUE(plain.WaitClosed(std::chrono::seconds(1))) << "dropped after the handshake limit";
        ASSERT_TRUE(device->stop());
        EXPECT_THAT(Everything(*device), Not(HasSubstr("leads outside")));
        // The folder was created empty, so any file in it shows that the device took the log path
        // from the settings file.
        if (fromFile) { EXPECT_FALSE(zqtest::folderNames(logs).empty()) << "the log folder it named"; }
    }
    // A TLS file that cannot be used ends the program with its name and why: one missing,
    // one named from the working directory through a link another program put there
    // leading out, or one the TLS library refuses (no certificate in it, a key of another
    // certificate).
    std::filesystem::create_symlink(certificates.cert, "linked-cert.pem");
    const std::string missing = etc / "missing.pem";
    const std::string garbage = etc / "garbage.pem";
    zqtest::writeFile(garbage, "not a certificate\n");
    // A second, complete pair. Its key is sound in itself and fails only because it is combined
    // with the first certificate.
    const std::string otherCert = etc / "other-cert.pem", otherKey = etc / "other-key.pem";
    transporttest::TestCertificates::Make(otherCert, otherKey, "other");
    // The last two messages are cut off after the name of the failing call, so the test does not
    // depend on how the TLS library words its reason.
    const struct {
        std::string cert, key, says;
    } unusable[] = {
        {missing, certificates.key, "TQ8422E TLS file cannot be used (" + missing + ": No such file or directory)"},
        {"linked-cert.pem", certificates.key,
         "TQ8422E TLS file cannot be used (linked-cert.pem: leads outside the working directory)"},
        {garbage, certificates.key,
         "TQ8422E TLS file cannot be used (TLS certificate file " + garbage + " cannot be used, use_certificate_chain_file"},
        {certificates.cert, otherKey,
         "TQ8422E TLS file cannot be used (TLS key file " + otherKey + " cannot be used, use_private_key_file"},
    };
    for (const auto& c : unusable) {
        SCOPED_TRACE(c.cert + " " + c.key);
        setenv("Galvesk_TlsLevel", "1", 1);
        setenv("Galvesk_TlsCertFile", c.cert.c_str(), 1);
        setenv("Galvesk_TlsKeyFile", c.key.c_str(), 1);
        auto device = Start();
        EXPECT_EQ(device->wait(kStopMs), 255) << Everything(*device);
        EXPECT_THAT(Everything(*device), HasSubstr(c.says));
        // A bad TLS file must not be reported as a listener that is already in use, which would
        // send the operator looking in the wrong place.
        EXPECT_THAT(Everything(*device), Not(HasSubstr("Is Galvesk already running?")));
        EXPECT_TRUE(PortFree(SOCK_STREAM)) << "nothing listens";
    }
}

// Whichever way the program is told to stop, it must say goodbye to a connected client, stop
// networking before it reports its own end, and leave with status 0.
TEST_F(GalveskProgramTest, StopsInOrderOnASignalOrExit) {
    for (const std::string how : {"SIGTERM", "SIGINT", "exit"}) {
        SCOPED_TRACE(how);
        auto device = StartListening(true);
        // Connected before the stop and then left alone, this client has to be told of the
        // shutdown without asking for anything.
        LineClient idle("127.0.0.1", kPort);
        EXPECT_THAT(idle.RoundTrip("getdevicestate {}"), HasSubstr("Running"));
        if (how == "exit") {
            // The unknown command comes first, so the test also shows that the console reports it
            // and goes on to read "exit".
            ASSERT_TRUE(device->writeInput("nonsense\nexit\n"));
            EXPECT_EQ(device->wait(kStopMs), 0) << Everything(*device);
            EXPECT_THAT(device->output(), HasSubstr("TQ8414E Command not recognized or invalid argument (nonsense)"));
        } else {
            // SIGTERM after the end of the input; SIGINT while the console still reads.
            if (how == "SIGTERM") {
                device->closeInput();
                // Given time to read the end of its input, it still serves a new client.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                LineClient after("127.0.0.1", kPort);
                EXPECT_THAT(after.RoundTrip("getdevicestate {}"), HasSubstr("Running")) << Everything(*device);
                EXPECT_TRUE(device->running()) << "the end of the input leaves it running";
            }
            ASSERT_EQ(kill(device->pid(), how == "SIGINT" ? SIGINT : SIGTERM), 0);
            EXPECT_EQ(device->wait(kStopMs), 0) << Everything(*device);
        }
        std::string line;
        // The process has already ended, but a line it sent earlier still waits in this socket and
        // can be read.
        ASSERT_TRUE(idle.ReadLine(line)) << Everything(*device);
        EXPECT_EQ(line, R"(goodbye {"reason":"shutdown"})");
        const std::string output = device->output();
        const size_t stopped = output.find("TQD005I Networking stopped");
        const size_t stopping = output.find("TQD009I Program stopping");
        // Both positions are checked before they are compared: npos is the largest value there is,
        // so a missing "Program stopping" would otherwise pass as coming later.
        ASSERT_NE(stopped, std::string::npos) << output;
        ASSERT_NE(stopping, std::string::npos) << output;
        EXPECT_LT(stopped, stopping);
        // Starting one character further on skips the code of the last line itself, so any "TQ"
        // found belongs to a later message.
        EXPECT_EQ(output.find("TQ", stopping + 1), std::string::npos) << "nothing is logged after the last line";
    }
}

}  // namespace
