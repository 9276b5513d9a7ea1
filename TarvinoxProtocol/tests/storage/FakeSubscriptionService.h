/*
 * Takes the place of the subscription service in storage tests: every row sent to a connection is
 * kept in the order of the calls, and the test reads the list afterwards. Nothing clears the list,
 * so a test that needs a fresh count makes a new service.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ISubscriptionService.h"

namespace pelstromtest {

/// A subscription service that records the log rows sent to a connection; every other
/// operation does nothing.
class FakeSubscriptionService : public Tarvinox::ISubscriptionService {
public:
    // The members stand in the order in which SendLogRow lists them in braces. seqno and eventid
    // have the same type, so swapping them here would still compile and mix the two up.
    struct Row {
        Tarvinox::ConnectionHandle connection;
        uint64_t seqno;
        uint64_t eventid;
        long time;
        std::vector<std::string> params;
    };

    void SendLogRow(Tarvinox::ConnectionHandle connection, uint64_t seqno, uint64_t eventid, long time,
                    const std::vector<std::string>& params) override {
        // The row gets its own copy of the parameters, so the caller may change or drop its vector
        // afterwards.
        _rows.push_back({connection, seqno, eventid, time, params});
    }

    // A later SendLogRow may move the rows as the vector grows, so don't hold a reference to one
    // row across it.
    const std::vector<Row>& Rows() const { return _rows; }

    void AddMessageHandler(const std::string&, std::function<void(Tarvinox::MessageSignalData&)>) override {}
    void SendSubscribe(Tarvinox::ConnectionHandle, const char*, const char*) override {}
    void SendUnsubscribe(Tarvinox::ConnectionHandle, const char*) override {}
    void SendMultiSubscribe(Tarvinox::ConnectionHandle, Tarvinox::ObjectParamContainer&) override {}
    void SendMultiUnsubscribe(Tarvinox::ConnectionHandle, Tarvinox::ObjectParamContainer&) override {}
    void SendSubscribePoll(Tarvinox::ConnectionHandle, const char*, const std::vector<std::string>&,
                           const char*) override {}
    void SendUnsubscribePoll(Tarvinox::ConnectionHandle, const char*) override {}
    void SendPollSubscription(Tarvinox::ConnectionHandle, const char*) override {}
    void SendListPublishers(Tarvinox::ConnectionHandle) override {}
    void SendGetMeters(Tarvinox::ConnectionHandle) override {}
    void SetIsSlowMeters(bool) override {}
    void SetFaderUpdateInterval(int) override {}
    void SetMeterUpdateInterval(int) override {}
    void SetDiscoUpdateInterval(int) override {}
    void SetKeepAliveTimeout(int) override {}
    void SendJSONSync(Tarvinox::ConnectionHandle, const char*) override {}
    // This overload names no connection and is not recorded, so a row sent through it does not
    // show in Rows().
    void SendLogRow(uint64_t, uint64_t, long, uint64_t, const std::vector<std::string>&) override {}
    void SendSubLog(Tarvinox::ConnectionHandle, int64_t, uint64_t) override {}
    void SendUnsubLog(Tarvinox::ConnectionHandle) override {}
    void ValueChanged(const char*, const char*, const char*, bool) override {}

private:
    std::vector<Row> _rows;
};

}  // namespace pelstromtest
