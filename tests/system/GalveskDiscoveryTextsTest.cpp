// What the installed galvesk keeps of what discovery hears: disco replies over TCP whose
// name, address, port or path is a megabyte, sent over one connection or over many, and a
// controller manifest listing many devices with large descriptors, leave it well within
// 128 MiB of its idle size (64 MiB), and the "discovered" listing is answered whole, within what a connection
// may be sent, while its asker keeps its connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "InstalledDevice.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;
using testing::HasSubstr;
using testing::StartsWith;
using zqtest::ChildProcess;
using namespace std::chrono_literals;

const char* const kAddress = "127.0.0.1";
constexpr int kWaitMs = 60000;
/// The device's promise is to stay within 128 MiB of its idle size whatever its peers send;
/// what discovery keeps is to stay well within it, beside everything else peers may hold.
constexpr long kPromiseKiB = 64 * 1024;
/// What one connection may be sent: 4 MiB waiting to be written.
constexpr std::size_t kAnswerBytes = 4 * 1024 * 1024;
/// Replies each carrying a megabyte: twice what discovery may hold (a second at most on a
/// loaded machine for each one galvesk takes in).
constexpr int kRecords = 128;
constexpr std::size_t kMegabyte = 1000 * 1000;

/// A GUID of its own for each `n`.
std::string Guid(int n) {
    char guid[40];
    std::snprintf(guid, sizeof guid, "5eed%04x-0000-4000-8000-%012x", n & 0xffff, n);
    return guid;
}

/// The installed galvesk in a workplace of its own, with the folders a test writes first.
class Galvesk {
public:
    /// Starts it; false (with a failure) when it does not come up.
    bool Start() {
        _program = zqtest::launchDevice(zqtest::kGalvesk, R"("p":{".type":"obj"})", kAddress);
        const bool up = _program->waitForOutput(zqtest::kGalvesk.started, 1, kWaitMs);
        EXPECT_TRUE(up) << Everything();
        return up;
    }
    /// Ends it: it was still running, exits 0 and reports nothing.
    void StopCleanly() {
        ASSERT_TRUE(_program->stop()) << "galvesk ended before it was stopped\n" << Everything();
        EXPECT_EQ(_program->status(), 0) << Everything();
        EXPECT_EQ(_program->errors().find("Sanitizer"), std::string::npos) << _program->errors();
    }
    long Settled() const { return zqtest::settledResidentKiB(_program->pid()); }
    pid_t Pid() const { return _program->pid(); }
    std::string Everything() const { return _program->output() + _program->errors(); }

    /// Asks for the "discovered" listing on a new connection: it is answered whole within
    /// what a connection may be sent, without growing galvesk past its promise above
    /// `idle`, and the connection still answers after it. The listing's size.
    std::size_t ExpectListing(long idle) const {
        EXPECT_TRUE(zqtest::resetPeakResident(_program->pid()));
        LineClient client(kAddress, zqtest::kGalvesk.port);
        std::string listing;
        EXPECT_TRUE(client.Send("list {\"command\":\"discovered\"}\n") && client.ReadLine(listing, 30s))
            << "the listing is not answered";
        EXPECT_THAT(listing, StartsWith("@list {\"command\":\"discovered\",\"endpoints\":["));
        EXPECT_LE(listing.size(), kAnswerBytes);
        const long peak = zqtest::peakResidentKiB(_program->pid()) - idle;
        EXPECT_LE(peak, kPromiseKiB) << "at its peak while listing";
        std::string state;
        EXPECT_TRUE(client.Send("getdevicestate {}\n") && client.ReadLine(state, 30s));
        EXPECT_THAT(state, HasSubstr("@getdevicestate {"));
        std::cout << "  the listing: " << listing.size() << " bytes, " << peak << " KiB above idle at its peak\n";
        return listing.size();
    }

private:
    zqtest::DeviceWorkplace _workplace;
    std::unique_ptr<ChildProcess> _program;
};

TEST(GalveskDiscoveryTexts, AMegabyteInAnyTextOfADiscoReplyIsNotKept) {
    const std::string megabyte(kMegabyte, '7');
    const struct {
        const char* field;
        int connections;  ///< each sends kRecords / connections replies
    } cases[] = {
        {"name", 1}, {"ip", 1}, {"port", 1}, {"path", 1},
        {"name", 64}, {"ip", 64}, {"port", 64}, {"path", 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " over " + std::to_string(c.connections) + " connection(s)");
        Galvesk galvesk;
        ASSERT_TRUE(galvesk.Start());
        const long idle = galvesk.Settled();
        const auto began = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<LineClient>> clients;
        for (int i = 0; i < c.connections; ++i) clients.push_back(std::make_unique<LineClient>(kAddress, 4197));
        for (int n = 0; n < kRecords; ++n) {
            // No classname: nothing is connected to, every reply only heard.
            const std::string x = std::to_string(n / 250), y = std::to_string(1 + n % 250);
            std::string ip = "10.77." + x + "." + y, port = "4197", name = "dev" + std::to_string(n), path = "p";
            const std::string field = c.field;
            if (field == "ip") ip = "fe80::" + std::to_string(n + 1) + "%" + megabyte;
            if (field == "port") port += "x" + megabyte;  // any text after its digits
            if (field == "name") name = megabyte;
            if (field == "path") path = megabyte;
            const std::string reply = "@disco {\"guid\":\"" + Guid(n) + "\",\"ip\":\"" + ip + "\",\"port\":\"" + port +
                                      "\",\"subnetmask\":\"255.255.0.0\",\"gateway\":\"10.77.0.1\",\"dhcp\":\"static\","
                                      "\"name\":\"" + name + "\",\"path\":\"" + path + "\"}\n";
            // Each reply taken in before the next goes: what is held is what galvesk kept,
            // not lines still on their way (which the device's budget bounds on its own).
            std::string state;
            LineClient& client = *clients[n % c.connections];
            ASSERT_TRUE(client.Send(reply + "getdevicestate {}\n") && client.ReadLine(state, 60s)) << n;
        }
        const long held = galvesk.Settled() - idle;
        std::cout << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count()
                  << " s: " << c.field << " of a megabyte, " << kRecords << " replies over " << c.connections
                  << " connection(s): " << held << " KiB above idle\n";
        EXPECT_LE(held, kPromiseKiB);
        galvesk.ExpectListing(idle);
        clients.clear();
        galvesk.StopCleanly();
    }
}

TEST(GalveskDiscoveryTexts, AManifestOfManyLargeDescriptorsStaysWithinItsTotal) {
    Galvesk galvesk;
    ASSERT_TRUE(galvesk.Start());
    const long idle = galvesk.Settled();
    galvesk.StopCleanly();

    // Each descriptor's model takes close to the 8 MiB a model may take (an array of zeros
    // costs the JSON library about fifty times its text); then names of half a megabyte.
    std::string zeros;
    for (int i = 0; i < 80000; ++i) zeros += i == 0 ? "0" : ",0";
    std::string manifest;
    for (int n = 0; n < 32; ++n) {
        const std::string file = "d" + std::to_string(n) + ".json";
        zqtest::writeFileCreatingFolders("Controller/Devices/" + file,
                                         R"({".type":"obj","a":{".type":"param",".value":[)" + zeros + "]}}");
        manifest += "dev" + std::to_string(n) + "," + file + ",10.78.0." + std::to_string(n + 1) + ",255.255.0.0," +
                    Guid(n) + "\n";
    }
    zqtest::writeFileCreatingFolders("Controller/Devices/small.json", R"({".type":"obj"})");
    for (int n = 0; n < 8; ++n) {
        manifest += std::string(500 * 1000, 'n') + ",small.json,10.79.0." + std::to_string(n + 1) + ",255.255.0.0," +
                    Guid(100 + n) + "\n";
    }
    zqtest::writeFileCreatingFolders("Controller/Devices/Manifest", manifest);
    ASSERT_TRUE(galvesk.Start());
    const long held = galvesk.Settled() - idle;
    std::cout << "a manifest of 32 descriptors of about 8 MiB and 8 names of 500 kB: " << held
              << " KiB above idle\n";
    EXPECT_LE(held, kPromiseKiB);
    galvesk.ExpectListing(idle);
    galvesk.StopCleanly();
}

}  // namespace
