#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "IServiceBase.h"

namespace Tarvinox {

class ObjectParamContainer;

/// Subscriptions, polls, log rows and parameter synchronisation, towards a peer and for
/// the device's own values. Texts are null-terminated; a null format means "Default".
class ISubscriptionService : public IServiceBase {
public:
    virtual void SendSubscribe(ConnectionHandle connection, const char* path, const char* format) = 0;
    virtual void SendUnsubscribe(ConnectionHandle connection, const char* path) = 0;
    virtual void SendMultiSubscribe(ConnectionHandle connection, ObjectParamContainer& container) = 0;
    virtual void SendMultiUnsubscribe(ConnectionHandle connection, ObjectParamContainer& container) = 0;
    virtual void SendSubscribePoll(ConnectionHandle connection, const char* name,
                                   const std::vector<std::string>& targets, const char* format) = 0;
    virtual void SendUnsubscribePoll(ConnectionHandle connection, const char* name) = 0;
    virtual void SendPollSubscription(ConnectionHandle connection, const char* name) = 0;
    virtual void SendListPublishers(ConnectionHandle connection) = 0;
    virtual void SendGetMeters(ConnectionHandle connection) = 0;
    virtual void SetIsSlowMeters(bool slow) = 0;
    virtual void SetFaderUpdateInterval(int milliseconds) = 0;
    virtual void SetMeterUpdateInterval(int milliseconds) = 0;
    virtual void SetDiscoUpdateInterval(int seconds) = 0;
    virtual void SetKeepAliveTimeout(int seconds) = 0;
    virtual void SendJSONSync(ConnectionHandle connection, const char* text) = 0;
    /// One log row to one connection.
    virtual void SendLogRow(ConnectionHandle connection, uint64_t seqno, uint64_t eventid, long time,
                            const std::vector<std::string>& params) = 0;
    /// One log row to the log subscribers.
    virtual void SendLogRow(uint64_t seqno, uint64_t eventid, long time, uint64_t priority,
                            const std::vector<std::string>& params) = 0;
    virtual void SendSubLog(ConnectionHandle connection, int64_t mark, uint64_t priority) = 0;
    virtual void SendUnsubLog(ConnectionHandle connection) = 0;
    /// A stored value changed: publish it to the subscribers of its path and format.
    virtual void ValueChanged(const char* path, const char* format, const char* value, bool replaceable) = 0;

protected:
    ~ISubscriptionService() = default;
};

}  // namespace Tarvinox
