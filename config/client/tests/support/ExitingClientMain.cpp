// A client program that subscribes to the daemon's broadcasts and returns from main without
// coastApp while its dispatch thread still has many NameOwnerChanged of the daemon's name
// to hand on.
//
// It prints "subscribed" once its dispatch thread runs. The first broadcast holds the
// dispatch thread in the callback (it prints "holding"). On a line on standard input (the
// test ends the daemon in between, so the name is free) it takes and gives back the
// daemon's name many times on a bus connection of its own and waits until the bus has
// handled them all, and so has sent every NameOwnerChanged to the client's connection. A
// call through the client then reads them all off the bus on its way to its answer and
// leaves them queued for the held dispatch thread, which is let go as main returns.

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "ConfigConstants.h"
#include "cmAPI.h"

namespace {

const char* const kBusName = "org.freedesktop.DBus";
const char* const kBusPath = "/org/freedesktop/DBus";
constexpr int kRounds = 3000;

std::atomic<bool> g_released{false};

void holdDispatching(std::string) {
    std::printf("holding\n");
    std::fflush(stdout);
    while (!g_released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void send(DBusConnection* bus, const char* method, bool withFlags) {
    DBusMessage* call = dbus_message_new_method_call(kBusName, kBusPath, kBusName, method);
    const char* name = DBUS_SERVICE_NAME.c_str();
    const dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
    if (withFlags)
        dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags,
                                 DBUS_TYPE_INVALID);
    else
        dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    dbus_connection_send(bus, call, nullptr);
    dbus_message_unref(call);
}

}  // namespace

int main() {
    cmAPI* api = getCMApi();
    if (api == nullptr || api->eventSubscription("", "", holdDispatching) != 0) return 2;
    std::cout << "subscribed" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line)) return 3;

    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, nullptr);
    if (bus == nullptr) return 4;
    for (int round = 0; round < kRounds; ++round) {
        send(bus, "RequestName", true);
        send(bus, "ReleaseName", false);
    }
    // The bus answers one connection's calls in order: once this one is answered, every
    // change of owner above was announced.
    DBusMessage* last = dbus_message_new_method_call(kBusName, kBusPath, kBusName, "GetId");
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, last, -1, nullptr);
    dbus_message_unref(last);
    if (reply == nullptr) return 5;
    dbus_message_unref(reply);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    try {
        api->checksum();  // nobody owns the name: answered at once with an error
    } catch (const std::exception&) {
    }
    std::cout << "returning" << std::endl;
    g_released.store(true);
    return 0;
}
