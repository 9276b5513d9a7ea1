/*
 * Stands in for the driver and its services so that tests can check, call by call and in order,
 * what the code under test asks of them. ServiceDriver owns one ServiceRecorder and returns it
 * from each of its service getters, so calls made through different interfaces land in one list
 * and their relative order can be checked. Tests prepare some answers beforehand, through
 * setupSucceeds, filesInTransfer, contexts and the device list, while other answers are fixed
 * numbers. An operation that only aborts ends the whole test program, not just the running test,
 * so code that starts to use one needs a recording body here first.
 */
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AbortingDriver.h"
#include "ConnectionContext.h"
#include "GalveskList.h"
#include "GalveskServiceList.h"
#include "ICommandInterfaceService.h"
#include "IDeviceStateService.h"
#include "IDiscoveryService.h"
#include "IEventSubscriptionService.h"
#include "IFileTransferService.h"
#include "IGUIDConnection.h"
#include "MessageSignalData.h"

namespace galvesktest {

/// The services the device's handlers and console reach, as one recorder: each call it
/// expects is written to `calls` as one line ("RaiseEvent /p v"); any other call stops the
/// test program. Handlers added with AddMessageHandler are kept by word.
class ServiceRecorder : public Tarvinox::IEventSubscriptionService,
                        public Tarvinox::IFileTransferService,
                        public Tarvinox::ICommandInterfaceService,
                        public Tarvinox::IDeviceStateService,
                        public Tarvinox::IDiscoveryService,
                        public Tarvinox::IGUIDConnection {
public:
    // One list for the calls of all six interfaces, oldest first. Arguments are joined by single
    // spaces without quotes, so one argument "a b" reads the same as the two arguments "a" and
    // "b".
    std::vector<std::string> calls;
    // A test plays an incoming message by calling the function stored under its word. Look it up
    // with at() or find(): operator[] on an unknown word inserts an empty function, and calling
    // that throws std::bad_function_call.
    std::map<std::string, std::function<void(Tarvinox::MessageSignalData&)>> handlers;
    bool setupSucceeds = true;                              ///< what SetupSendFile answers
    std::set<std::string> filesInTransfer;                  ///< the paths IsBeingWritten names, ClaimFile keeps
    // The test fills this; MakeConnection adds nothing to it. The handle is used as a plain key
    // and is not dereferenced here, so a small number cast to a handle will do.
    std::map<Tarvinox::ConnectionHandle, Tarvinox::ConnectionContext> contexts;  ///< by handle

    // Building a std::string from a null pointer is undefined, so null gets a visible text of its
    // own. That also keeps a null argument distinct from an empty one in the recorded line.
    static std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }
    // Writes the handle as a decimal number, so a handle cast from 7 is recorded as "7" and
    // expected lines can be spelled out in a test.
    static std::string Handle(Tarvinox::ConnectionHandle handle) {
        return std::to_string(reinterpret_cast<uintptr_t>(handle));
    }

    void AddMessageHandler(const std::string& command,
                           std::function<void(Tarvinox::MessageSignalData&)> handler) override {
        // A second handler for the same word replaces the first, so the map shows the last
        // registration and not how many there were. Registrations leave no line in `calls`.
        handlers[command] = std::move(handler);
    }

    // Events.
    void ReplyEvent(Tarvinox::ConnectionHandle connection, const char* path, const char* value) override {
        // The handle comes first, as in the other lines about a connection: a reply of "v" for
        // "/p" on handle 7 becomes "ReplyEvent 7 /p v".
        calls.push_back("ReplyEvent " + Handle(connection) + " " + Text(path) + " " + Text(value));
    }
    void AddEvent(const char*) override { std::abort(); }
    void RaiseEvent(const char* path, const char* value) override {
        calls.push_back("RaiseEvent " + Text(path) + " " + Text(value));
    }
    // Only the form with a single text value is recorded. The map and vector forms abort, so a
    // changed argument type that selects another overload cannot pass unnoticed.
    void RaiseEvent(const char*, const std::map<std::string, std::string>&) override { std::abort(); }
    void RaiseEvent(const char*, const std::vector<std::string>&) override { std::abort(); }
    void SendSubscribeEvent(Tarvinox::ConnectionHandle connection, const char* path) override {
        calls.push_back("SendSubscribeEvent " + Handle(connection) + " " + Text(path));
    }
    void SendUnsubscribeEvent(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }

    // Files.
    bool SetupSendFile(Tarvinox::ConnectionHandle connection, const char* localPath, uint32_t& blockSize,
                       uint64_t& length, bool) override {
        // The line is written before the outputs are set, so it holds the block size the caller
        // asked for and not the 4096 it gets back.
        calls.push_back("SetupSendFile " + Handle(connection) + " " + Text(localPath) + " " +
                        std::to_string(blockSize));
        // Both outputs are filled even when setupSucceeds is false, so a caller has to go by the
        // returned value and not by the length.
        blockSize = 4096;
        length = 10;
        return setupSucceeds;
    }
    void CancelPutFile(Tarvinox::ConnectionHandle connection) override {
        calls.push_back("CancelPutFile " + Handle(connection));
    }
    void SendCancelPutFile(Tarvinox::ConnectionHandle connection) override {
        calls.push_back("SendCancelPutFile " + Handle(connection));
    }
    // The length stands before the block size here, the reverse of the outputs of SetupSendFile. A
    // caller that passes those outputs on for handle 7 and path "/r" is recorded as "SendPutFile 7
    // /r 10 4096".
    void SendPutFile(Tarvinox::ConnectionHandle connection, const char* remotePath, uint64_t length,
                     uint32_t blockSize) override {
        calls.push_back("SendPutFile " + Handle(connection) + " " + Text(remotePath) + " " + std::to_string(length) +
                        " " + std::to_string(blockSize));
    }
    void SendPutFile(Tarvinox::ConnectionHandle, uint32_t, uint64_t) override { std::abort(); }
    bool SetupGetFile(Tarvinox::ConnectionHandle, const char*, uint32_t&) override { std::abort(); }
    void SendGetFile(Tarvinox::ConnectionHandle, const char*, uint32_t) override { std::abort(); }
    void SendGetFile(Tarvinox::ConnectionHandle, uint32_t) override { std::abort(); }
    void SendDeleteFile(Tarvinox::ConnectionHandle connection, const char* path) override {
        calls.push_back("SendDeleteFile " + Handle(connection) + " " + Text(path));
    }
    void SendListFiles(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
    void SendFreeSpace(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
    void SendMKDIR(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
    void SendRMDIR(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
    void SendFirmwareUpdateMode(Tarvinox::ConnectionHandle connection, std::string arguments) override {
        calls.push_back("SendFirmwareUpdateMode " + Handle(connection) + " " + arguments);
    }
    // Compares the path text exactly, so "a.bin" and "./a.bin" count as different files. The null
    // check comes first because the lookup builds a std::string from the pointer. Queries are
    // answered without a line in `calls`.
    bool IsBeingWritten(const char* localPath) override {
        return localPath != nullptr && filesInTransfer.count(localPath) != 0;
    }
    // Refuses a path listed in filesInTransfer and grants any other, null included. A granted
    // claim is not remembered: claiming the same path twice succeeds twice unless the test adds it
    // to the set.
    bool ClaimFile(const char* localPath) override { return !IsBeingWritten(localPath); }

    // Command interface.
    void SendAddAlias(Tarvinox::ConnectionHandle, const char*, const char*, const char*, const char*) override {
        std::abort();
    }
    void SendRemoveAlias(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
    void SendExecuteAlias(Tarvinox::ConnectionHandle, const char*, const std::vector<std::string>&) override {
        std::abort();
    }
    void SendListAliases(Tarvinox::ConnectionHandle) override { std::abort(); }
    void SendListInterfaces(Tarvinox::ConnectionHandle) override { std::abort(); }
    void SendExecCommand(Tarvinox::ConnectionHandle, const char*, const char*,
                         const std::vector<std::string>&) override {
        std::abort();
    }
    void SendExecCommand(Tarvinox::ConnectionHandle, const char*, const char*,
                         const std::map<std::string, std::string>&) override {
        std::abort();
    }
    // The last argument is left out of the line, so a test cannot check it through `calls`.
    void SendStorePreset(Tarvinox::ConnectionHandle connection, const char* path, const char*) override {
        calls.push_back("SendStorePreset " + Handle(connection) + " " + Text(path));
    }
    void ReplyStorePreset(Tarvinox::ConnectionHandle, const char*, const char*) override { std::abort(); }
    void SendRecallPreset(Tarvinox::ConnectionHandle connection, const char* path) override {
        calls.push_back("SendRecallPreset " + Handle(connection) + " " + Text(path));
    }
    // A null error is recorded as "(null)", which lets a test tell it from an error with an empty
    // text.
    void ReplyCancelPutfile(Tarvinox::ConnectionHandle connection, const char* error) override {
        calls.push_back("ReplyCancelPutfile " + Handle(connection) + " " + Text(error));
    }
    void ReplyRecallPreset(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
    void SendClearPreset(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
    void ReplyClearPreset(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }

    // Device state.
    void SendGetDeviceState(Tarvinox::ConnectionHandle connection) override {
        calls.push_back("SendGetDeviceState " + Handle(connection));
    }
    void ReplyGetDeviceState(Tarvinox::ConnectionHandle) override { std::abort(); }
    void ReplyMute(Tarvinox::ConnectionHandle, bool) override { std::abort(); }
    void SendSetMute(Tarvinox::ConnectionHandle, bool) override { std::abort(); }
    void ReplyLocate(Tarvinox::ConnectionHandle, bool) override { std::abort(); }
    void SendSetLocate(Tarvinox::ConnectionHandle, bool) override { std::abort(); }
    void SendGetPreset(Tarvinox::ConnectionHandle) override { std::abort(); }
    void ReplyGetPreset(Tarvinox::ConnectionHandle, const std::string&, const std::string&, bool) override {
        std::abort();
    }
    void SendListPresets(Tarvinox::ConnectionHandle) override { std::abort(); }
    void ReplyListPresets(Tarvinox::ConnectionHandle, const std::vector<Tarvinox::ListPresetsStruct>&) override {
        std::abort();
    }
    void SendSetIP(Tarvinox::ConnectionHandle, const SETIP_SETTINGS&) override { std::abort(); }
    void ReplySetIP(Tarvinox::ConnectionHandle, const SETIP_SETTINGS&) override { std::abort(); }

    // Discovery.
    void SendDisco(Tarvinox::ConnectionHandle, const std::vector<DISCO_PARAM>&) override { std::abort(); }
    void SendGoodbye(Tarvinox::ConnectionHandle connection, GOODBYE_REASON reason) override {
        // The reason is written as its number, so expected lines must use the numeric value and
        // not the enumerator's name.
        calls.push_back("SendGoodbye " + Handle(connection) + " " + std::to_string(reason));
    }
    bool IsServer() override { std::abort(); }
    // The answer is 20 whatever was asked: a request for 5 records "SetDiscoInterval 5" and
    // returns 20. This lets a test tell a caller that uses the returned interval from one that
    // keeps its own.
    long SetDiscoInterval(long seconds) override {
        calls.push_back("SetDiscoInterval " + std::to_string(seconds));
        return 20;
    }
    // std::to_string turns the bool into "1" or "0", so the expected line is "SetIsServer 1", not
    // "SetIsServer true".
    void SetIsServer(bool on) override { calls.push_back("SetIsServer " + std::to_string(on)); }
    void SetIsProxy(bool on) override { calls.push_back("SetIsProxy " + std::to_string(on)); }
    // The text is recorded as given, neither parsed nor changed, and the port returned is 4197
    // even for a text that names another one.
    uint16_t SetDiscoReplyPort(std::string& text) override {
        calls.push_back("SetDiscoReplyPort " + text);
        return 4197;
    }
    bool SetSendDiscoAddr(std::string&) override { std::abort(); }
    void SetSendDiscoAttempts(int) override { std::abort(); }
    void SetSendDiscoInterval(int) override { std::abort(); }
    void StartDiscoTimer() override { std::abort(); }
    void StopDiscoTimer() override { std::abort(); }
    void StartSendDiscoTimer() override { std::abort(); }
    void StopSendDiscoTimer() override { std::abort(); }
    void SendHelloRequest() override { std::abort(); }
    void SendSendDiscoRequest() override { std::abort(); }
    void SendByeRequest() override { std::abort(); }
    void SendProbeRequest(const boost::asio::ip::address&, bool) override { std::abort(); }
    void SendMulticastProbeRequest(bool) override { std::abort(); }
    // The name is taken by non-const reference but left as it was, so the caller's string is the
    // same after the call.
    void SendLocateRequest(std::string& name) override { calls.push_back("SendLocateRequest " + name); }
    void SendIdentifyRequest(std::string& name) override { calls.push_back("SendIdentifyRequest " + name); }
    void SendGetconfigRequest2(std::string name) override { calls.push_back("SendGetconfigRequest2 " + name); }
    void SendGetconfigRequest(const boost::asio::ip::address&) override { std::abort(); }
    void SendSetconfigRequest(const std::string& name, std::string path) override {
        calls.push_back("SendSetconfigRequest " + name + " " + path);
    }
    void SendProbeReply(Tarvinox::MessageSignalData&) override { std::abort(); }
    void SendLocateReply(Tarvinox::MessageSignalData&) override { std::abort(); }
    void SendIdentifyReply(Tarvinox::MessageSignalData&) override { std::abort(); }
    void SendGetconfigReply(Tarvinox::MessageSignalData&, Tarvinox::Getconfig&) override { std::abort(); }
    void SendSetconfigReply(Tarvinox::MessageSignalData&, const char*) override { std::abort(); }

    // Connections.
    const Tarvinox::ConnectionContext& GetConnectionByUuid(const boost::uuids::uuid&) override { std::abort(); }
    const Tarvinox::ConnectionContext& GetConnectionByHandle(Tarvinox::ConnectionHandle connection) override {
        // find() and not operator[], so that asking for an unknown handle does not add an entry to
        // the map.
        const auto known = contexts.find(connection);
        // The result is a reference into the map or to the shared Empty context, not a copy. It
        // stays valid while other entries are added, but not once its own entry is erased.
        return known != contexts.end() ? known->second : Tarvinox::ConnectionContext::Empty;
    }
    Tarvinox::ConnectionHandle MakeConnection(const boost::uuids::uuid&, const Tarvinox::Message*) override {
        std::abort();
    }
    Tarvinox::ConnectionHandle MakeNewConnection(const boost::uuids::uuid&, const Tarvinox::Message*) override {
        std::abort();
    }
    Tarvinox::ConnectionHandle MakeConnection(const boost::uuids::uuid&, bool, const char*, const char*, const char*,
                                              const char*) override {
        std::abort();
    }
    Tarvinox::ConnectionHandle MakeConnection(const boost::uuids::uuid&, bool, const char* ip, const char* port,
                                              const char*, const char*, int pendingAction) override {
        calls.push_back("MakeConnection " + Text(ip) + ":" + Text(port) + " " + std::to_string(pendingAction));
        // A null handle means the caller goes on without a connection, and `contexts` gets no
        // entry for one.
        return nullptr;
    }
    Tarvinox::ConnectionHandle MakeNewConnection(const boost::uuids::uuid&, bool, const char*, const char*,
                                                 const char*, const char*) override {
        std::abort();
    }
};

/// A driver that hands out the recorder as every service, a device list, a service list
/// and a Post that runs the work at once, as the library does before it runs.
class ServiceDriver : public protocoltest::AbortingDriver {
public:
    // Held by value, so the pointers the getters return are valid only as long as this driver
    // lives. Each getter converts to a different base class, yet all of them reach this one object
    // and its one list.
    ServiceRecorder services;
    // Handed out by reference, so changes made by the code under test show up here directly.
    // AddDevice may move the elements when the vector grows, so references to them must not be
    // kept across it.
    std::vector<Tarvinox::GalveskList> devices;
    Tarvinox::GalveskServiceList serviceList;

    Tarvinox::IGUIDConnection* GetGUIDConnection() override { return &services; }
    Tarvinox::IEventSubscriptionService* GetEventSubscriptionService() override { return &services; }
    Tarvinox::IFileTransferService* GetFileTransferService() override { return &services; }
    Tarvinox::IDeviceStateService* GetDeviceStateService() override { return &services; }
    Tarvinox::ICommandInterfaceService* GetCommandInterfaceService() override { return &services; }
    Tarvinox::IDiscoveryService* GetDiscoveryService() override { return &services; }
    std::vector<Tarvinox::GalveskList>& GetDeviceList() override { return devices; }
    Tarvinox::GalveskServiceList& GetServiceList() override { return serviceList; }
    // The work is finished when Post returns, on the caller's own thread, so a test can look at
    // `calls` right away without waiting. A caller that holds a non-recursive lock the work also
    // takes would deadlock.
    void Post(std::function<void()> work) override { work(); }

    /// Lists a device at `address`:4197 called `name`.
    void AddDevice(const std::string& name, const std::string& address) {
        Tarvinox::GalveskList device;
        device.SetIPAddress(address);
        device.SetPortNo("4197");
        device._friendlyName = name;
        // Each device gets this same identifier, so tests must tell listed devices apart by name
        // or address. Two calls with the same arguments list the device twice.
        device.SetGuid("{11111111-2222-3333-4444-555555555555}");
        devices.push_back(device);
    }
};

}  // namespace galvesktest
