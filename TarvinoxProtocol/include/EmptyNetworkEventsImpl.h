#pragma once

#include "IDiscoveryEvents.h"

/// The hooks discovery uses until the program hands in its own: every connection is
/// wanted, and every other hook does nothing.
class EmptyNetworkEventsImpl : public Tarvinox::IDiscoveryEvents {
public:
    bool IsConnectionDesired(const char*, const boost::uuids::uuid&, const Tarvinox::MessageSignalData&) override {
        return true;
    }
    void ConnectionStartedHook(const boost::uuids::uuid&, const Tarvinox::Disco&, Tarvinox::ConnectionHandle) override {}
    void ConnectionMadeHook(Tarvinox::ConnectionHandle) override {}
    void ConnectionClosedHook(Tarvinox::ConnectionHandle) override {}
    void HelloRequestHook(Tarvinox::MessageSignalData&) override {}
    void SendDiscoRequestHook(Tarvinox::MessageSignalData&) override {}
    void HelloReplyHook(Tarvinox::MessageSignalData&) override {}
    void ByeRequestHook(Tarvinox::MessageSignalData&) override {}
    void ByeReplyHook(Tarvinox::MessageSignalData&) override {}
    void ProbeRequestHook(Tarvinox::MessageSignalData&) override {}
    void ProbeReplyHook(Tarvinox::MessageSignalData&) override {}
    void LocateRequestHook(Tarvinox::MessageSignalData&) override {}
    void LocateReplyHook(Tarvinox::MessageSignalData&) override {}
    void IdentifyRequestHook(Tarvinox::MessageSignalData&) override {}
    void IdentifyReplyHook(Tarvinox::MessageSignalData&) override {}
    void GetconfigRequestHook(Tarvinox::MessageSignalData&) override {}
    void GetconfigReplyHook(Tarvinox::MessageSignalData&) override {}
    void SetconfigRequestHook(Tarvinox::MessageSignalData&) override {}
    void SetconfigReplyHook(Tarvinox::MessageSignalData&) override {}
};

/// The process's one empty hook object, shared by every discovery service.
extern EmptyNetworkEventsImpl _dummySink;
