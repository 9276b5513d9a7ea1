// The tester's exchanges with the device: one message at a time over the channel, and the
// checks of a reply's prefix and of its JSON parameters.
#include <chrono>
#include <exception>

#include "ComplianceTest.h"
#include "JsonModel.h"
#include "ReplyText.h"
#include "TarvinoxStatus.h"

namespace Tarvinox {

namespace {

constexpr uint32_t kMessageSeconds = 5;
constexpr uint32_t kRequestSeconds = 5;
constexpr uint32_t kResponseSeconds = 300;
const char* const kPathMember = "/path";
const char* const kValueMember = "/value";

// Leaves its timeout set on the channel, so GetTarvinoxMessage sets its own again before each byte
// it reads.
int WriteAll(TarvinoxChannel& channel, const std::string& text, uint32_t seconds) {
    channel._timeout = seconds;
    uint32_t length = static_cast<uint32_t>(text.size());
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    return channel.Write(data, length) == kTarvinoxSuccess ? 1 : 0;
}

}  // namespace

// Takes one byte at a time, so nothing of the following message is consumed. A line feed ends the
// message only outside braces: in "@get {\n}\n" the first comes at depth 1 and is kept, the second
// at depth 0 and returns.
int ComplianceTest::GetTarvinoxMessage(std::string& message) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole message: a device that sends a byte now and then cannot
    // stretch the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kMessageSeconds);
    message.clear();
    unsigned int depth = 0;
    for (;;) {
        // Rounded up, so 0.3 seconds left still give a timeout of 1; rounding down would give 0
        // and end the wait early.
        const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
        if (left.count() <= 0) return 0;
        _channel._timeout = static_cast<uint32_t>(left.count());
        unsigned char byte = 0;
        uint32_t received = 0;
        if (_channel.GetBytes(&byte, 1, 1, received) != kTarvinoxSuccess) return 0;
        message.push_back(static_cast<char>(byte));
        if (byte == '{') {
            ++depth;
        } else if (byte == '}') {
            // A closing brace with none open is ignored: the unsigned depth would wrap round, and
            // the next line feed would not end the message.
            if (depth > 0) --depth;
        } else if (byte == '\n' && depth == 0) {
            return 1;
        }
    }
}

// An empty request sends nothing and just waits for the next message.
int ComplianceTest::SendRequest(const std::string& request) {
    if (!request.empty() && !WriteAll(_channel, request, kRequestSeconds)) return 0;
    return GetTarvinoxMessage(_reply);
}

int ComplianceTest::SendResponse(const std::string& answer) {
    if (answer.empty()) return 1;
    return WriteAll(_channel, answer, kResponseSeconds);
}

int ComplianceTest::GetPathRequestResponse(const std::string& request, const char* command) {
    if (!SendRequest(request)) return 0;
    // The trailing space keeps a reply to "getfile" from passing as one to "get".
    const std::string prefix = std::string("@") + command + " ";
    if (!StartsWith(_reply, prefix.c_str())) return 0;
    RemovePrefix(_reply, prefix.size());
    return 1;
}

int ComplianceTest::GetPathValueRequestResponse(const char* command, const char* path,
                                                const char* parameter, const char* value) {
    // A failed exchange reports no value, never the one of the exchange before it.
    _value.clear();
    // The texts go in unescaped, so they must hold nothing that JSON would need escaped.
    std::string request = std::string(command) + " {\"path\":\"" + path;
    if (parameter != nullptr) request += std::string("/") + parameter;
    request += "\"";
    if (value != nullptr) request += std::string(",\"value\":\"") + value + "\"";
    request += "}\n";
    return GetPathRequestResponse(request, command) &&
                   GetResponsePathValue(path, parameter, value)
               ? 1
               : 0;
}

// The request joins path and parameter, but the reply must keep them apart, as in
// {"path":"/CommonConfig","value":{"name":"x"}}. Expects _reply with its prefix already removed. A
// null value accepts any text that is not empty; without a parameter, the path itself becomes the
// found value.
int ComplianceTest::GetResponsePathValue(const char* path, const char* parameter,
                                         const char* value) {
    try {
        const JsonModel model(_reply);
        if (!model.valueForPath("/").isObject()) return 0;
        if (MemberText(model, kPathMember) != path) return 0;
        std::string found = path;
        if (parameter != nullptr) {
            if (!model.valueForPath(kValueMember).isObject()) return 0;
            found = MemberText(model, std::string(kValueMember) + "/" + parameter);
            if (found.empty() || (value != nullptr && found != value)) return 0;
        }
        // Set only after the checks have passed, so a failed one leaves _value as it was.
        _value = found;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace Tarvinox
