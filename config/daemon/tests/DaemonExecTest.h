#pragma once

// What the tests of the exec commands over the bus share: the installed daemon serving a
// document whose sinks "test" and "other" are the installed test plug-in, started anew for
// each test; exec called with busctl as an operator would, with the check that the daemon
// is its service user again once the reply came; its broadcasts; the audit records syslog
// receives from it.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "BroadcastListener.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "SandboxFiles.h"
#include "SyslogListener.h"
#include "TestFiles.h"

namespace corvanetest {

/// The daemon's user outside its bus methods.
constexpr long kServiceUser = 65534;

/// Reply of one exec call.
struct ExecBusReply {
    std::string response;
    int status = 999;

    bool operator==(const ExecBusReply& other) const {
        return response == other.response && status == other.status;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ExecBusReply& reply) {
    return out << "{\"" << reply.response << "\", " << reply.status << "}";
}

class DaemonExecTest : public testing::Test {
protected:
    /// The daemon's command-line arguments.
    explicit DaemonExecTest(std::vector<std::string> arguments = {})
        : daemon(std::move(arguments)) {}

    void SetUp() override {
        zqtest::clearFakeCommands();
        zqtest::writeFile(CURRENT_CONFIG_PATH, storedDocument.toStyledString());
        zqtest::writeFile(DEFAULT_CONFIG_PATH, testDocument("factory").toStyledString());
        listener = std::make_unique<zqtest::BroadcastListener>();
        ASSERT_TRUE(daemon.start()) << daemon.log();
        ASSERT_EQ(broadcasts(1), std::vector<std::string>{zqtest::DaemonProcess::STARTED});
    }

    void TearDown() override {
        EXPECT_TRUE(daemon.running()) << daemon.log();
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
        if (HasFailure()) std::cout << "corvane log:\n" << daemon.log();
        daemon.stop();
    }

    /// Calls exec over the bus; once the reply came the daemon is its service user again.
    ExecBusReply exec(const std::string& cmd, const std::string& path, const std::string& params) {
        const zqtest::BusReply reply = zqtest::DaemonBus::call("exec", "sss", {cmd, path, params});
        EXPECT_TRUE(reply.ok) << reply.errors;
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser) << cmd << "/" << path;
        ExecBusReply result;
        if (reply.ok && reply.values.size() == 2 && reply.values[0].isString() &&
            reply.values[1].isInt()) {
            result.response = reply.values[0].asString();
            result.status = reply.values[1].asInt();
        }
        return result;
    }

    /// The value of `key` the sink "test" answers to get; "" when it answers none.
    static std::string testValue(const std::string& key = "value") {
        const zqtest::BusReply reply =
            zqtest::DaemonBus::call("get", "s", {"{\"test\": {\"data\": [\"" + key + "\"]}}"});
        EXPECT_TRUE(reply.ok) << reply.errors;
        if (!reply.ok || reply.values.size() != 1) return "";
        const Json::Value values = zqtest::parseJson(reply.values[0].asString());
        return values.isObject() ? values[key].asString() : "";
    }

    /// The broadcasts that arrive: `expected` of them, and any that follow within a moment.
    std::vector<std::string> broadcasts(size_t expected) {
        std::vector<std::string> received = listener->receive(expected, 30000);
        for (const std::string& more : listener->receive(1, 200)) received.push_back(more);
        return received;
    }

    /// Collects broadcasts into `received` until `text` is among them; false after
    /// `timeout`.
    bool waitForBroadcast(const std::string& text, std::chrono::milliseconds timeout,
                          std::vector<std::string>& received) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (const std::string& seen : received)
                if (seen == text) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            for (const std::string& more : listener->receive(1, static_cast<int>(left.count())))
                received.push_back(more);
        }
    }

    /// Waits until the daemon is its service user; false after `timeout`.
    bool waitForServiceUser(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (daemon.effectiveUser() != kServiceUser) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    /// The document the daemon starts with; a test's constructor may set another.
    Json::Value storedDocument = testDocument();
    DocumentsGuard documents;
    std::unique_ptr<zqtest::BroadcastListener> listener;
    zqtest::DaemonProcess daemon;
};

/// Listens on /dev/log, which any user may write to as on the device (the daemon's threads
/// run as its service user), and hands back the texts of the audit records.
class AuditListener {
public:
    AuditListener() { chmod("/dev/log", 0666); }

    /// The texts of the audit records that arrive: `expected` of them within `timeout`, and
    /// any that follow within a moment. Every other record is read and dropped.
    std::vector<std::string> records(size_t expected,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::vector<std::string> texts;
        const auto keep = [&texts](const std::vector<zqtest::SyslogRecord>& got) {
            for (const zqtest::SyslogRecord& record : got)
                if (record.identity == "AUDIT") texts.push_back(record.text);
            return !got.empty();
        };
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (texts.size() < expected) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !keep(_syslog.receive(1, static_cast<int>(left.count()))))
                break;
        }
        keep(_syslog.receive(1000, 300));
        return texts;
    }

private:
    zqtest::SyslogListener _syslog;
};

}  // namespace corvanetest
