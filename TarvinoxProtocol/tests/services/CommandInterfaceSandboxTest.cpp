// The test device's command interface over loopback: exec and its preset kinds, aliases
// defined, called, refused and removed on two connections, the per-connection limit, and
// what is left after a connection closes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "ChildProcess.h"
#include "LineClient.h"
#include "TempDir.h"

namespace {

// The device listens on this port and both clients connect to it. As it is fixed, two runs at the
// same time on one machine would get in each other's way.
constexpr uint16_t kPort = 4300;

// The members are in the order the device writes them, so a successful reply is this same line
// with "@" in front. The alias is inserted without escaping and must not contain quotes.
std::string AddLine(const std::string& alias) {
    return R"(AddAlias {"AliasName":")" + alias + R"(","InterfaceName":"TestIf","InterfaceVersion":"1"})";
}

TEST(CommandInterfaceSandbox, TheTestDeviceServesExecAndAliases) {
    // Has to be set before launch(), because a child process takes its environment when it starts.
    setenv("TESTDEVICE_LOG_LEVEL", "1", 1);
    // Declared before the device and so destroyed after it.
    zqtest::TempDir dir;
    const std::string model = dir.write("model.json", R"({"Mix": {".type": "obj"}})");
    zqtest::ChildProcess device({TESTDEVICE_PATH, "127.0.0.1", std::to_string(kPort), "255.0.0.0", model}, true);
    device.launch();
    // The clients may connect only once the device reports that it is listening; an earlier
    // attempt could be refused.
    ASSERT_TRUE(device.waitForOutput("testdevice listening", 1, 10000)) << device.output() << device.errors();
    // Held by pointer so that this connection can be closed in the middle of the test while B
    // stays open.
    auto a = std::make_unique<dispatchertest::LineClient>("127.0.0.1", kPort);
    dispatchertest::LineClient b("127.0.0.1", kPort);

    const struct {
        bool onA;
        const char* sent;
        const char* reply;
    } exchanges[] = {
        {true, R"(exec {"command":"reboot","path":"/a"})",
         R"(@exec {"arguments":"command completed","command":"reboot","path":"/a"})"},
        {true, R"(exec {"arguments":["a","b"],"command":"Store","path":"/p"})",
         R"(@exec {"arguments":"command completed","command":"Store","path":"/p"})"},
        {true, R"(AddAlias {"AliasName":"m"})",
         R"(@Error {"ErrorMessage":"\"InterfaceName required.\"","OriginalMessage":"AddAlias {\"AliasName\":\"m\"}"})"},
        {true, R"(AddAlias {"AliasName":"Mute1","InterfaceName":"nope","InterfaceVersion":"1"})",
         R"(@Error {"ErrorMessage":"\"Interface not found.\"","OriginalMessage":"AddAlias {\"AliasName\":\"Mute1\",\"InterfaceName\":\"nope\",\"InterfaceVersion\":\"1\"}"})"},
        {true, R"(AddAlias {"AliasName":"Mute1","DefaultArgs":"ch1","InterfaceName":"TestIf","InterfaceVersion":"1"})",
         R"(@AddAlias {"AliasName":"Mute1","DefaultArgs":"ch1","InterfaceName":"TestIf","InterfaceVersion":"1"})"},
        {true, R"(Mute1 {"p0":"5"})", R"(@Mute1 {"p0":"ch1","p1":"5"})"},
        {true, R"(mute1 {"p0":"5"})", R"(@mute1 {"p0":"ch1","p1":"5"})"},
        {false, R"(Mute1 {"p0":"5"})",
         R"(@Error {"ErrorMessage":"\"Alias not found.\"","OriginalMessage":"Mute1 {\"p0\":\"5\"}"})"},
        {true, R"(Mute1 {"p0":"throw"})",
         R"(@Error {"ErrorMessage":"\"Interface Mute1 threw exception: boom\"","OriginalMessage":"Mute1 {\"p0\":\"throw\"}"})"},
        {true, "Call {}", R"(@Error {"ErrorMessage":"\"Alias not found.\"","OriginalMessage":"Call {}"})"},
        {false, R"(RemoveAlias {"AliasName":"unrecognized"})", R"(@RemoveAlias {"AliasName":"unrecognized"})"},
        {false, "foo {}", R"(@unrecognized {"unrecognized":"foo"})"},
    };
    // The exchanges share one device and build on each other, so their order matters. A's calls
    // succeed because the fifth row defined Mute1. For the same reason B gets "Alias not found."
    // and not "@unrecognized": the word is already known to the device.
    for (const auto& exchange : exchanges) {
        dispatchertest::LineClient& client = exchange.onA ? *a : b;
        EXPECT_EQ(client.RoundTrip(exchange.sent), exchange.reply) << exchange.sent;
    }
    // Two lines are expected, one for the call as "Mute1" and one for "mute1". The text comes from
    // another process and may arrive later than the replies, hence the wait.
    EXPECT_TRUE(device.waitForOutput(R"(TestIf received "ch1" "5")", 2, 10000)) << device.output();

    // Mute1 is the first of A's aliases; 63 more fill its quota.
    for (int i = 2; i <= 64; ++i) {
        const std::string line = AddLine("alias" + std::to_string(i));
        // Stops at the first failure, since the check after the loop makes sense just with exactly
        // 64 aliases in place.
        ASSERT_EQ(a->RoundTrip(line), "@" + line) << line;
    }
    EXPECT_EQ(
        a->RoundTrip(AddLine("alias65")),
        R"(@Error {"ErrorMessage":"\"Too many aliases.\"","OriginalMessage":"AddAlias {\"AliasName\":\"alias65\",\"InterfaceName\":\"TestIf\",\"InterfaceVersion\":\"1\"}"})");

    // B never held Mute1, so its answer is the same whether or not the device has noticed the
    // close yet, and no wait is needed. The answer also shows that the word is still served.
    a.reset();
    EXPECT_EQ(b.RoundTrip(R"(Mute1 {"p0":"5"})"),
              R"(@Error {"ErrorMessage":"\"Alias not found.\"","OriginalMessage":"Mute1 {\"p0\":\"5\"}"})");
    // The exit status is read after the process has ended; 0 means that it shut down in order.
    ASSERT_TRUE(device.stop());
    EXPECT_EQ(device.status(), 0) << device.output() << device.errors();
}

}  // namespace
