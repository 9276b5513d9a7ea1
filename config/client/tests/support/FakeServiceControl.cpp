/*
 * Talks to the child over two pipes, one JSON array a line: orders go to its standard input, and
 * its output mixes recorded requests with acknowledgements. Each setter builds an order and passes
 * it to the same routine, which adds a numbered sync and reads until that number comes back, so a
 * setter returns only once the fake has handled the order. Requests met while reading are
 * collected on the way, which is why reading them starts with a sync too.
 */
#include "FakeServiceControl.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <sstream>
#include <stdexcept>

#include "TestBusPolicy.h"

extern char** environ;

namespace quessatest {

namespace {

// Generous: a sanitizer build under load may be slow, and a wait only ends this early on
// failure.
constexpr int kReplyTimeoutMs = 30000;

// Empty indentation keeps the value on one line, which the protocol needs because a newline ends a
// record; newlines inside strings are escaped.
std::string oneLine(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value makeOrder(std::initializer_list<Json::Value> items) {
    Json::Value line(Json::arrayValue);
    for (const Json::Value& item : items) line.append(item);
    return line;
}

}  // namespace

FakeServiceControl::FakeServiceControl() : _pid(-1), _input(-1), _output(-1), _nextSync(1) {
    // This comes before the spawn because the fake asks for its bus name at once and exits if it
    // is refused.
    installTestBusPolicy();
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the original descriptors out of the child; the dup2 copies stay open. If
    // the child inherited the write end of its own input, it would never see that input end and
    // the destructor would wait forever.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipes for the fake service");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(QUESSA_FAKE_SERVICE), nullptr};
    const int spawned = posix_spawn(&_pid, QUESSA_FAKE_SERVICE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; holding the output's write end here would keep read from
    // reporting the end when the fake exits.
    close(toChild[0]);
    close(fromChild[1]);
    _input = toChild[1];
    _output = fromChild[0];
    if (spawned != 0) throw std::runtime_error("the fake service did not start");
    waitFor("ready", 0);
}

FakeServiceControl::~FakeServiceControl() {
    // Closing comes before waitpid because the end of input is what makes the fake exit.
    close(_input);
    int status = 0;
    waitpid(_pid, &status, 0);
    close(_output);
}

void FakeServiceControl::setDocument(const Json::Value& document) {
    order(makeOrder({"document", document}));
}

void FakeServiceControl::setUpdateStatus(int status) {
    order(makeOrder({"status", status}));
}

void FakeServiceControl::setGetReply(const std::string& text) {
    order(makeOrder({"getReply", text}));
}

void FakeServiceControl::setExecReply(const std::string& response, int status) {
    order(makeOrder({"exec", response, status}));
}

void FakeServiceControl::setChecksumReply(const std::string& text) {
    order(makeOrder({"checksum", text}));
}

// The count replaces an earlier one, and denyNext shares the same slot for each method:
// failNext("get", 2) followed by denyNext("get", 1) gives one AccessDenied, then normal answers.
void FakeServiceControl::failNext(const std::string& method, int count) {
    order(makeOrder({"fail", method, count}));
}

void FakeServiceControl::denyNext(const std::string& method, int count) {
    order(makeOrder({"deny", method, count}));
}

// Returning means the fake has handled the order, not that a client's callback has run.
void FakeServiceControl::broadcast(const std::string& text) {
    order(makeOrder({"broadcast", text}));
}

std::vector<Request> FakeServiceControl::requests() {
    // The order itself changes nothing; its purpose is to drain the output. The fake prints a
    // request before answering it, so any call already answered is ahead of the acknowledgement.
    // Numbering starts at 1, so the reply to 0 is skipped.
    order(makeOrder({"sync", 0}));
    return _requests;
}

std::vector<Request> FakeServiceControl::requests(const std::string& method) {
    std::vector<Request> found;
    for (const Request& request : requests()) {
        if (request.method == method) found.push_back(request);
    }
    return found;
}

void FakeServiceControl::clearRequests() {
    // Drains first, so requests still in the pipe don't turn up after the clear.
    requests();
    _requests.clear();
}

void FakeServiceControl::order(const Json::Value& line) {
    const int id = _nextSync++;
    // The fake reads orders one by one, so the sync is answered after the order. It is also
    // answered when the order was rejected, which shows only on the fake's standard error.
    const std::string text = oneLine(line) + "\n" + oneLine(makeOrder({"sync", id})) + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(_input, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the fake service does not read its orders");
        written += static_cast<size_t>(n);
    }
    waitFor("synced", id);
}

void FakeServiceControl::waitFor(const std::string& marker, int id) {
    for (;;) {
        // Buffered lines are used up before more is read. A read may end mid-line: after
        // ["synced",4], a newline and ["get, the last piece waits in _pending for its remainder.
        const size_t end = _pending.find('\n');
        if (end != std::string::npos) {
            const std::string line = _pending.substr(0, end);
            _pending.erase(0, end + 1);
            Json::Value parsed;
            Json::CharReaderBuilder builder;
            std::istringstream stream(line);
            std::string errors;
            if (!Json::parseFromStream(builder, stream, &parsed, &errors) || !parsed.isArray() ||
                parsed.empty()) {
                throw std::runtime_error("unreadable line from the fake service: " + line);
            }
            const std::string word = parsed[0].asString();
            // The ready line carries no number, so the id is compared for synced only.
            if (word == marker && (marker != "synced" || parsed[1].asInt() == id)) return;
            if (word == "synced" || word == "ready") continue;
            Request request{word, {}};
            for (Json::ArrayIndex i = 1; i < parsed.size(); ++i) {
                request.args.push_back(parsed[i].asString());
            }
            _requests.push_back(request);
            continue;
        }
        pollfd readable{_output, POLLIN, 0};
        // The limit applies to each wait for more output, so every chunk that arrives starts it
        // afresh.
        const int ready = poll(&readable, 1, kReplyTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) throw std::runtime_error("the fake service did not answer");
        char buffer[4096];
        const ssize_t n = read(_output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the fake service ended");
        _pending.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace quessatest
