// Received bytes through the runtime with a command interface, on a fake transport:
// reliable streams on two connections and their closes, in any order, so that exec, the
// preset kinds, alias definitions, calls and removals meet in every order. The interface
// throws on every third call. Input: a sequence of records, each one operation byte and
// one length byte followed by that many data bytes. The operation's low two bits choose:
// 0 and 1 the stream of connection A or B, 2 a close of A, 3 a close of B.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "ICommandInterface.h"
#include "IExecCommand.h"
#include "IInterfaceKeyProvider.h"
#include "JSONStorage.h"
#include "RunTarvinox.h"

namespace {

void* const kStreamA = reinterpret_cast<void*>(0x1000);
void* const kStreamB = reinterpret_cast<void*>(0x2000);

class Interface : public Tarvinox::ICommandInterface, public Tarvinox::IInterfaceKeyProvider {
public:
    std::string Name() override { return "TestIf"; }
    std::string Version() override { return "1"; }
    bool ExecuteCommand(const std::vector<Tarvinox::MessageParameter>& parameters) override {
        if (parameters.empty()) __builtin_trap();
        if (++_calls % 3 == 0) throw std::runtime_error("boom");
        return true;
    }
    std::string Key(const char*, const char*) const override { return std::string(); }

private:
    unsigned _calls = 0;
};

class Exec : public Tarvinox::IExecCommand {
public:
    bool Execute(const char*, const std::string& command, const std::vector<std::string>& arguments,
                 std::string& reply) override {
        reply = arguments.empty() ? command : arguments.front();
        return !command.empty();
    }
    bool Execute(const char*, const std::string&, const std::map<std::string, std::string>& arguments,
                 std::string& reply) override {
        if (arguments.empty()) __builtin_trap();
        reply = arguments.begin()->second;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dispatchertest::FakeTransport transport;
    Tarvinox::JSONStorage storage(nullptr, "{}");
    Interface commandInterface;
    Exec exec;
    Tarvinox::RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    runtime.CreateCommandInterface({&commandInterface}, &commandInterface, &exec);

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t operation = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
        at += 2 + length;
        switch (operation & 3) {
            case 0:
                transport.Offer(kStreamA, bytes);
                break;
            case 1:
                transport.Offer(kStreamB, bytes);
                break;
            case 2:
                transport.Close(kStreamA);
                break;
            default:
                transport.Close(kStreamB);
                break;
        }
        // Whatever was sent must be whole lines.
        for (const auto& sent : transport.sent) {
            if (sent.bytes.empty() || sent.bytes.back() != '\n') __builtin_trap();
        }
        transport.sent.clear();
    }
    runtime.StopTarvinox();
    return 0;
}
