// The parameter group (get and set of "/CommonConfig" values) and the event group (a
// subscription whose publication the tester waits for).
#include <chrono>
#include <iostream>
#include <thread>

#include "ComplianceTest.h"
#include "ReplyText.h"

namespace Tarvinox {

namespace {

const char* const kCommonConfigPath = "/CommonConfig";
const char* const kGetParameters[] = {"name", "classname", "devicestate",
                                      "guid", "descriptorlocation", "version"};
const char* const kSetParameter = "name";
const char* const kSetValue = "name-test";
const char* const kEventPath = "/channel 1";
const char* const kEventParameter = "gain";
const char* const kEventValue = "0.125";

const char* const kPublishPrefix = "publish ";
const char* const kSetReplyPrefix = "@set ";
// Counts the line feed that GetTarvinoxMessage keeps: "@set {}\n" has exactly 8 characters and is
// long enough.
constexpr size_t kShortestMessage = 8;

void PauseBetweenSteps() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string PathLine(const char* path, const char* parameter, const std::string& value) {
    return std::string(" for path: ") + path + " param: " + parameter + " value: " + value;
}

}  // namespace

// The reported value is the one the device sent; after a failed exchange it is empty.
// DoDescriptorTests also reads _value after this call.
int ComplianceTest::DoGetTest(const char* path, const char* parameter) {
    ++_testsRun;
    const int result = GetPathValueRequestResponse("get", path, parameter, nullptr);
    if (result) ++_testsPassed;
    Record((result ? "PASS get command succeeded" : "FAIL get command failed") +
           PathLine(path, parameter, _value));
    return result;
}

// Passes only when the device's reply repeats the value exactly. The line reports the value sent,
// not the one received.
int ComplianceTest::DoSetTest(const char* path, const char* parameter, const char* value) {
    ++_testsRun;
    const int result = GetPathValueRequestResponse("set", path, parameter, value);
    if (result) ++_testsPassed;
    Record((result ? "PASS set command succeeded" : "FAIL set command failed") +
           PathLine(path, parameter, value));
    return result;
}

int ComplianceTest::DoGetSetTests() {
    std::cout << "Testing retrieval of CommonConfig values" << '\n' << '\n';
    // A failed get shows only in the record and the counts; the group's result is that of the set
    // alone.
    for (const char* parameter : kGetParameters) DoGetTest(kCommonConfigPath, parameter);
    std::cout << '\n' << "Testing update of CommonConfig values ... " << '\n' << '\n';
    return DoSetTest(kCommonConfigPath, kSetParameter, kSetValue);
}

int ComplianceTest::DoEventTests() {
    std::cout << '\n' << "Testing event subscription and publishing" << '\n' << '\n';
    return DoSubscribeTest(kEventPath, kEventParameter, kEventValue);
}

// Subscribes, sets the same parameter, then waits for both the reply to the set and the
// publication, in either order. A null argument returns before the test is counted as run.
int ComplianceTest::DoSubscribeTest(const char* path, const char* parameter, const char* value) {
    if (path == nullptr || parameter == nullptr || value == nullptr) return 0;
    ++_testsRun;
    const std::string target = std::string(path) + "/" + parameter;
    std::string verdict;
    bool answer = false;
    bool bothSeen = false;
    if (!GetPathRequestResponse("subscribe {\"path\":\"" + target + "\"}\n", "subscribe")) {
        verdict = "FAIL subscribe command failed";
    } else {
        PauseBetweenSteps();
        // Uses SendRequest, which checks no prefix, because the publication may arrive before the
        // reply to the set. Whichever comes first stays in _reply for AwaitSetAndPublication.
        if (!SendRequest("set {\"path\":\"" + target + "\",\"value\":\"" + value + "\"}\n")) {
            verdict = "FAIL set command failed";
        } else {
            PauseBetweenSteps();
            answer = AwaitSetAndPublication(path, parameter, value, verdict, bothSeen);
        }
    }

    int result = 0;
    // A publication is acknowledged even when the test has already failed, and the earlier verdict
    // then stays. If the wait ran out before the reply to the set, the verdict is empty and the
    // test counts as run but not passed.
    if (answer) {
        if (!SendResponse("@publish\n")) {
            if (verdict.empty()) verdict = "FAIL publish response failed";
        } else if (bothSeen) {
            verdict = "PASS publish/subscribe tests completed";
            ++_testsPassed;
            result = 1;
        }
    }
    Record(verdict + PathLine(path, parameter, value));
    return result;
}

// Returns whether a publication is owed its answer, which is separate from success: only bothSeen
// tells that. The first pass judges the message already in _reply. One accepted message leads to
// one more read, and the second either completes the pair or ends the wait with a failure, so two
// passes are the most.
bool ComplianceTest::AwaitSetAndPublication(const char* path, const char* parameter,
                                            const char* value, std::string& verdict,
                                            bool& bothSeen) {
    bool published = false;
    bool setReplied = false;
    for (;;) {
        if (_reply.size() < kShortestMessage) {
            verdict = "FAIL response message truncated";
            return published;
        }
        if (StartsWith(_reply, kPublishPrefix)) {
            if (published) {
                verdict = "FAIL duplicate publish message";
                // The first publication was valid and still needs its answer.
                return true;
            }
            RemovePrefix(_reply, std::char_traits<char>::length(kPublishPrefix));
            // Compares the value as text with the one that was set, so "0.1250" would not match
            // "0.125".
            if (!GetResponsePathValue(path, parameter, value)) {
                verdict = "FAIL path parameter not found";
                return false;
            }
            published = true;
        } else if (!StartsWith(_reply, kSetReplyPrefix)) {
            verdict = "FAIL unexpected message";
            return published;
        } else if (setReplied) {
            verdict = "FAIL duplicate set response";
            // No publication can be waiting for an answer here: together with the set reply
            // already seen, it would have ended the loop.
            return false;
        } else {
            RemovePrefix(_reply, std::char_traits<char>::length(kSetReplyPrefix));
            if (!GetResponsePathValue(path, parameter, value)) {
                verdict = "FAIL value not found in set response";
                return published;
            }
            setReplied = true;
        }
        if (published && setReplied) {
            bothSeen = true;
            return true;
        }
        PauseBetweenSteps();
        // No further message: the waiting ends without a verdict.
        if (!GetTarvinoxMessage(_reply)) return published;
    }
}

}  // namespace Tarvinox
