#pragma once

// Runs the fake configuration daemon (quessa_fake_service) as a child process for one test
// and drives it: what it answers, what it broadcasts, and which requests reached it.

#include <json/json.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace quessatest {

/// One request the fake received: the bus method and its string arguments.
struct Request {
    std::string method;
    std::vector<std::string> args;
};

class FakeServiceControl {
public:
    /// Installs the test bus policy, starts the fake and waits until it owns the name.
    FakeServiceControl();
    /// Ends the fake (closes its input) and waits for it; its name is free afterwards.
    ~FakeServiceControl();
    FakeServiceControl(const FakeServiceControl&) = delete;
    FakeServiceControl& operator=(const FakeServiceControl&) = delete;

    /// The stored document {sink: {key: value}} that get answers from.
    void setDocument(const Json::Value& document);
    /// Status of later updateConfig calls; 0 (the start) merges the change into the document.
    void setUpdateStatus(int status);
    /// Fixed reply of later get calls.
    void setGetReply(const std::string& text);
    /// Later exec calls answer `response` with `status`.
    void setExecReply(const std::string& response, int status);
    /// Later checksum calls answer `text`.
    void setChecksumReply(const std::string& text);
    /// The next `count` calls of `method` answer a bus error.
    void failNext(const std::string& method, int count);
    /// The next `count` calls of `method` answer the bus's AccessDenied error.
    void denyNext(const std::string& method, int count);
    /// Emits broadcastMessage(text).
    void broadcast(const std::string& text);

    /// Every request received so far, in order.
    std::vector<Request> requests();
    /// The requests of one method, in order.
    std::vector<Request> requests(const std::string& method);
    /// Forgets the requests received so far.
    void clearRequests();

private:
    /// Sends one order and waits until the fake has followed it.
    void order(const Json::Value& line);
    /// Reads the fake's output until ["synced", id]; records requests on the way.
    void waitFor(const std::string& marker, int id);

    pid_t _pid;
    int _input;
    int _output;
    std::string _pending;
    int _nextSync;
    std::vector<Request> _requests;
};

}  // namespace quessatest
