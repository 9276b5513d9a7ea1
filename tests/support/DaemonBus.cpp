/*
 * Talks to the daemon over the bus in two ways: call() runs busctl as a child program and turns
 * its JSON into a BusReply, while callDirect() builds the message with libdbus on a connection of
 * its own. Both fill the same BusReply, and its values count only when ok is set. waitForName()
 * polls nameOwned(), which answers no instead of throwing, so it can also be asked while a bus is
 * down. restartSystemBus() works on processes and the socket file and keeps no state here.
 */
#include "DaemonBus.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include <dbus/dbus.h>
#include <json/reader.h>

#include "ConfigConstants.h"
#include "PrivateBus.h"
#include "Program.h"
#include "TestFiles.h"

namespace zqtest {

// A std::runtime_error inside the try block counts as "no owner", so waitForName(false, ...) also
// succeeds when the bus cannot be asked.
bool DaemonBus::nameOwned() {
    // A connection of its own per question: the answer never depends on earlier tests.
    try {
        const PrivateBus bus;
        DBusError error;
        dbus_error_init(&error);
        const bool owned =
            dbus_bus_name_has_owner(bus.get(), DBUS_SERVICE_NAME.c_str(), &error);
        // Freeing an error that was never set is allowed, so one call serves both outcomes.
        dbus_error_free(&error);
        return owned;
    } catch (const std::runtime_error&) {
        return false;
    }
}

bool DaemonBus::restartSystemBus() {
    const std::string socket = "/run/dbus/system_bus_socket";
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Only process folders have all-digit names; this also keeps std::stoi below from meeting
        // other text.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // The kernel ends comm with a line feed, so the comparison includes it.
        if (fileContent(entry.path() / "comm").value_or("") != "dbus-daemon\n") continue;
        kill(std::stoi(pid), SIGTERM);
        // The old bus gets up to 30 s (600 polls of 50 ms) to leave /proc before the search goes
        // on.
        for (int waited = 0; waited < 30000 && std::filesystem::exists(entry.path());
             waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
    // With --fork the command returns while the bus runs on; --nopidfile keeps a leftover pid file
    // from blocking the start.
    if (runProgram({"dbus-daemon", "--system", "--fork", "--nopidfile"}).status != 0)
        return false;
    // A started bus may not answer yet, so busctl is tried until it succeeds. The 30 s count only
    // the sleeps, not the time busctl takes.
    for (int waited = 0; waited < 30000; waited += 50) {
        if (runProgram({"busctl", "--system", "list"}).status == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool DaemonBus::waitForName(bool owned, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Asked before the deadline is checked, so a timeout of 0 still gets one answer.
        if (nameOwned() == owned) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

BusReply DaemonBus::call(const std::string& method, const std::string& signature,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& runAs) {
    // The wrapper's words come first: {"setpriv", ..., "--"} makes setpriv the program that runs
    // busctl.
    std::vector<std::string> argv = runAs;
    for (const char* word : {"busctl", "--system", "--json=short", "call"}) argv.emplace_back(word);
    argv.push_back(DBUS_SERVICE_NAME);
    argv.push_back(DBUS_OBJECT_PATH);
    // The service name is passed a second time as the interface name.
    argv.push_back(DBUS_SERVICE_NAME);
    argv.push_back(method);
    // Without a signature the arguments are dropped, not sent.
    if (!signature.empty()) {
        argv.push_back(signature);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
    }
    const ProgramResult result = runProgram(argv, 60000);
    BusReply reply;
    reply.errors = result.errors;
    if (result.status != 0) return reply;
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    const std::string& text = result.output;
    // A method without out arguments makes busctl print nothing.
    if (!text.empty() &&
        !reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
        reply.errors += "unreadable busctl output: " + text;
        return reply;
    }
    reply.ok = true;
    // Output such as {"type":"s","data":["1.0"]} gives ["1.0"]; empty output leaves parsed null
    // and gives an empty array.
    reply.values = parsed.isObject() ? parsed["data"] : Json::Value(Json::arrayValue);
    return reply;
}

// Unlike nameOwned(), this lets exceptions reach the caller; a null answer from the bus library is
// reported in the BusReply instead.
BusReply DaemonBus::callDirect(const char* interface, const std::string& method,
                              const std::vector<std::string>& arguments) {
    BusReply reply;
    const PrivateBus bus;
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_NAME.c_str(),
                                                     DBUS_OBJECT_PATH.c_str(), interface,
                                                     method.c_str());
    if (call == nullptr) throw std::runtime_error("no memory for a method call");
    DBusMessageIter in;
    dbus_message_iter_init_append(call, &in);
    for (const std::string& argument : arguments) {
        const char* text = argument.c_str();
        // libdbus wants the address of the value, which for a string is the address of the char
        // pointer.
        if (!dbus_message_iter_append_basic(&in, DBUS_TYPE_STRING, &text)) {
            dbus_message_unref(call);
            throw std::runtime_error("no memory for a method call");
        }
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* answer = dbus_connection_send_with_reply_and_block(bus.get(), call, 60000, &error);
    // The message is ours to release whether or not an answer came.
    dbus_message_unref(call);
    if (answer == nullptr) {
        reply.errors = std::string(error.name ? error.name : "") + ": " +
                       (error.message ? error.message : "");
        dbus_error_free(&error);
        return reply;
    }
    reply.ok = true;
    reply.values = Json::Value(Json::arrayValue);
    DBusMessageIter out;
    // False for a reply without values; the array then stays empty.
    if (dbus_message_iter_init(answer, &out)) {
        do {
            const int type = dbus_message_iter_get_arg_type(&out);
            // Values of other types are skipped without a placeholder, so a string, a boolean and
            // an int32 give two entries.
            if (type == DBUS_TYPE_STRING) {
                const char* text = nullptr;
                dbus_message_iter_get_basic(&out, &text);
                // The text belongs to the answer; append copies it before the answer is released.
                reply.values.append(text);
            } else if (type == DBUS_TYPE_INT32) {
                dbus_int32_t number = 0;
                dbus_message_iter_get_basic(&out, &number);
                reply.values.append(number);
            }
        } while (dbus_message_iter_next(&out));
    }
    dbus_message_unref(answer);
    return reply;
}

}  // namespace zqtest
