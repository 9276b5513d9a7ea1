/*
 * Plays a scripted peer on a loopback TCP socket and builds the script and messages it sends. The
 * constructor binds, listens and starts a thread, which takes one connection, cuts the incoming
 * bytes into lines and passes each to Answer; that looks the line up in the script and sends the
 * replies. The received lines are shared with the caller's thread under a mutex, and an atomic
 * flag ends the thread's loops. The device keeps its own copy of the script, so Replace and Remove
 * have to be applied before it is constructed.
 */
#include "FakeDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Base64.h"

namespace brendiqtest {

namespace {

// Bounds each wait, so Serve looks at _stop again within about 50 ms even when the peer is silent.
constexpr int kPollMs = 50;

// Also true on a hang-up or error, which poll reports unasked; the recv that follows then ends the
// loop. A timeout (0) and an interrupted poll (-1) both give false, and the caller tries again.
bool WaitReadable(int descriptor) {
    struct pollfd entry = {descriptor, POLLIN, 0};
    return poll(&entry, 1, kPollMs) > 0;
}

// send may take only part of the text, so the loop goes on from the first unsent byte.
// MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE, which would end the test
// process.
void SendAll(int connection, const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

std::string Base64(const std::string& data) {
    // Four characters for every three bytes begun: 22 bytes need 4 * 8 = 32.
    std::string text(4 * ((data.size() + 2) / 3), '\0');
    unsigned int length = static_cast<unsigned int>(data.size());
    Base64Encode(reinterpret_cast<unsigned char*>(&text[0]),
                 reinterpret_cast<const unsigned char*>(data.data()), &length, 0);
    text.resize(length);
    return text;
}

// The request joins path and parameter, while GetReply keeps them apart: "/CommonConfig/name" is
// answered with path "/CommonConfig" and a value object holding "name". Values go in unescaped, so
// they must not contain quotes or backslashes.
std::string Get(const std::string& path, const std::string& parameter) {
    return "get {\"path\":\"" + path + "/" + parameter + "\"}";
}

std::string GetReply(const std::string& path, const std::string& parameter,
                     const std::string& value) {
    return "@get {\"path\":\"" + path + "\",\"value\":{\"" + parameter + "\":\"" + value + "\"}}";
}

std::string Parameter(const std::string& value) {
    return "{\".type\":\"param\",\"type\":\"string\",\".value\":\"" + value + "\"}";
}

// Serves as both the name and the contents of the test file. Its 22 characters are the "length"
// written out in putBegin, so the two must change together.
const char* const kTestFile = "TarvinoxComplianceTest";
const char* const kDescriptorLocation = "Device/CommonConfig/Descriptor.json";

}  // namespace

// _used takes its size from _script, not from the moved-from parameter; this relies on _script
// being declared first in the class.
FakeDevice::FakeDevice(std::vector<Exchange> script)
    : _script(std::move(script)), _used(_script.size(), false) {
    _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still 0, so bind picks a free port and getsockname reads it back. On a failure
    // _port stays 0 and no thread starts; the destructor still closes a listener that was opened.
    if (_listener < 0 ||
        bind(_listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0 ||
        listen(_listener, 1) != 0 ||
        getsockname(_listener, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) {
        return;
    }
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { Serve(); });
}

FakeDevice::~FakeDevice() {
    // The order matters: the flag lets the thread finish, the join waits for it, and only then is
    // the listener it polls closed.
    _stop = true;
    if (_thread.joinable()) _thread.join();
    if (_listener >= 0) close(_listener);
}

std::vector<std::string> FakeDevice::Received() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _received;
}

void FakeDevice::Serve() {
    int connection = -1;
    while (!_stop && connection < 0) {
        if (WaitReadable(_listener)) connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    std::string pending;
    while (!_stop && connection >= 0) {
        if (!WaitReadable(connection)) continue;
        char data[4096];
        const ssize_t n = recv(connection, data, sizeof data, 0);
        if (n <= 0) break;
        // TCP keeps no line boundaries: one recv may bring half a line or several. With "ab\ncd"
        // pending, "ab" is answered and "cd" waits for the rest.
        pending.append(data, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            Answer(connection, line);
        }
    }
    if (connection >= 0) close(connection);
}

void FakeDevice::Answer(int connection, const std::string& line) {
    const Exchange* chosen = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _received.push_back(line);
        for (size_t i = 0; i < _script.size(); ++i) {
            if (_script[i].request != line) continue;
            // Each used match overwrites the one before, so without an unused match the last one
            // stays chosen.
            chosen = &_script[i];
            if (!_used[i]) {
                _used[i] = true;
                break;
            }
        }
    }
    // The lock is already released, so a slow send does not hold up Received. The pointer stays
    // valid because _script does not change after construction.
    if (chosen == nullptr) return;
    for (const std::string& reply : chosen->replies) SendAll(connection, reply + "\n");
}

std::string BlockMessage(unsigned int number, const std::string& data) {
    return "block {\"blockno\":\"" + std::to_string(number) + "\",\"data\":\"" + Base64(data) +
           "\"}";
}

std::string WellBehavedDescriptor() {
    return "{\"commonConfig\":{\".type\":\"obj\",\"name\":" + Parameter("Fake") +
           ",\"classname\":" + Parameter("FakeClass") + ",\"devicestate\":" +
           Parameter("Running") + ",\"guid\":" +
           Parameter("{01234567-89ab-cdef-0123-456789abcdef}") +
           ",\"descriptorlocation\":" + Parameter(kDescriptorLocation) + ",\"version\":" +
           Parameter("1.0") + "},\"channel 1\":{\".type\":\"obj\",\"gain\":" + Parameter("0") +
           "}}\n";
}

std::vector<Exchange> WellBehavedScript() {
    const std::string common = "/CommonConfig";
    const std::string descriptor = WellBehavedDescriptor();
    // With an odd size the second block gets the extra byte.
    const size_t half = descriptor.size() / 2;
    const std::string testFile = kTestFile;
    const std::string location = kDescriptorLocation;
    // Replies to putfile and getfile repeat the request behind an "@", so each text is built once
    // and used for both sides.
    const std::string putBegin = "putfile {\"path\":\"" + testFile +
                                 "\",\"state\":\"begin\",\"blocksize\":1024,\"length\":22}";
    const std::string putEnd = "putfile {\"path\":\"" + testFile + "\",\"state\":\"end\"}";
    auto getBegin = [](const std::string& path) {
        return "getfile {\"path\":\"" + path + "\",\"state\":\"begin\",\"blocksize\":1024}";
    };
    auto getEnd = [](const std::string& path) {
        return "getfile {\"path\":\"" + path + "\",\"state\":\"end\"}";
    };
    const std::string channelReply = "{\"path\":\"/channel 1\",\"value\":{\"gain\":\"0.125\"}}";
    // Requests are compared byte for byte, so "/CommonConfig" and "/commonConfig" need separate
    // entries. Order counts only between equal requests: the first acknowledgement of block 1
    // belongs to the test file and gets "block {}", the second belongs to the descriptor and gets
    // block 2.
    return {
        {Get(common, "name"), {GetReply(common, "name", "Fake")}},
        {Get(common, "classname"), {GetReply(common, "classname", "FakeClass")}},
        {Get(common, "devicestate"), {GetReply(common, "devicestate", "Running")}},
        {Get(common, "guid"),
         {GetReply(common, "guid", "{01234567-89ab-cdef-0123-456789abcdef}")}},
        {Get(common, "descriptorlocation"), {GetReply(common, "descriptorlocation", location)}},
        {Get(common, "version"), {GetReply(common, "version", "1.0")}},
        {"set {\"path\":\"/CommonConfig/name\",\"value\":\"name-test\"}",
         {"@set {\"path\":\"/CommonConfig\",\"value\":{\"name\":\"name-test\"}}"}},
        {putBegin, {"@" + putBegin}},
        {"block {\"blockno\":\"1\",\"data\":\"" + Base64(testFile) + "\"}",
         {"@block {\"blockno\":\"1\"}"}},
        {putEnd, {"@" + putEnd}},
        {getBegin(testFile), {"@" + getBegin(testFile), BlockMessage(1, testFile)}},
        {"@block {\"blockno\":\"1\"}", {"block {}"}},
        {getEnd(testFile), {"@" + getEnd(testFile)}},
        {"subscribe {\"path\":\"/channel 1/gain\"}", {"@subscribe {\"path\":\"/channel 1/gain\"}"}},
        {"set {\"path\":\"/channel 1/gain\",\"value\":\"0.125\"}",
         {"@set " + channelReply, "publish " + channelReply}},
        {Get("/commonConfig", "descriptorlocation"),
         {GetReply("/commonConfig", "descriptorlocation", location)}},
        {getBegin(location), {"@" + getBegin(location), BlockMessage(1, descriptor.substr(0, half))}},
        {"@block {\"blockno\":\"1\"}", {BlockMessage(2, descriptor.substr(half))}},
        {"@block {\"blockno\":\"2\"}", {"block {}"}},
        {getEnd(location), {"@" + getEnd(location)}},
    };
}

namespace {

/// The `occurrence`-th exchange (from 0) of `request`, or the end of the script.
std::vector<Exchange>::iterator Find(std::vector<Exchange>& script, const std::string& request,
                                     size_t occurrence) {
    for (auto exchange = script.begin(); exchange != script.end(); ++exchange) {
        if (exchange->request != request) continue;
        if (occurrence == 0) return exchange;
        --occurrence;
    }
    return script.end();
}

}  // namespace

void Replace(std::vector<Exchange>& script, const std::string& request,
             std::vector<std::string> replies, size_t occurrence) {
    const auto exchange = Find(script, request, occurrence);
    // A request that is not found leaves the script as it was, without a report.
    if (exchange != script.end()) exchange->replies = std::move(replies);
}

void Remove(std::vector<Exchange>& script, const std::string& request, size_t occurrence) {
    const auto exchange = Find(script, request, occurrence);
    // Later exchanges of the same request move down by one: after occurrence 0 is removed, the
    // former 1 is the new 0.
    if (exchange != script.end()) script.erase(exchange);
}

}  // namespace brendiqtest
