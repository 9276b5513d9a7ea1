#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brendiqtest {

/// One scripted exchange: the request line the device expects (without its line feed) and
/// the lines it sends back, each followed by a line feed. A reply may hold line feeds of its
/// own; an empty list answers nothing.
struct Exchange {
    std::string request;
    std::vector<std::string> replies;
};

/// A device for the compliance tester, scripted line by line. It listens on a free
/// loopback port, takes one connection and answers each line it receives from its table:
/// the first exchange of that request not yet used, or, when all are used, the last one
/// again. A line without an exchange gets no answer. Misbehaviour is scripted the same
/// way: wrong replies, messages of its own before or after a reply, silence.
class FakeDevice {
public:
    explicit FakeDevice(std::vector<Exchange> script);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    /// The listening port; 0 when the device could not listen.
    uint16_t Port() const { return _port; }
    /// Every line received so far, in order, without line feeds.
    std::vector<std::string> Received() const;

private:
    void Serve();
    /// Answers one received line.
    void Answer(int connection, const std::string& line);

    std::vector<Exchange> _script;
    std::vector<bool> _used;
    std::vector<std::string> _received;
    mutable std::mutex _mutex;
    int _listener = -1;
    uint16_t _port = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

/// The script of a device that answers a whole run right: the six gets and the set of
/// "/CommonConfig", the putfile and getfile of the test file, the subscription with its
/// publication after the set's reply, the descriptor location and the descriptor (sent in
/// two blocks). Tests change single exchanges of it with Replace.
std::vector<Exchange> WellBehavedScript();

/// The descriptor that WellBehavedScript serves.
std::string WellBehavedDescriptor();

/// Replaces the replies of the `occurrence`-th exchange (from 0) of `request`.
void Replace(std::vector<Exchange>& script, const std::string& request,
             std::vector<std::string> replies, size_t occurrence = 0);

/// Removes the `occurrence`-th exchange (from 0) of `request`.
void Remove(std::vector<Exchange>& script, const std::string& request, size_t occurrence = 0);

/// The block message that carries `data` (Base64-encoded) as block `number`.
std::string BlockMessage(unsigned int number, const std::string& data);

}  // namespace brendiqtest
