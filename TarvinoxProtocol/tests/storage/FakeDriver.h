#pragma once

#include "AbortingDriver.h"

namespace pelstromtest {

/// A driver whose only working operation is GetSubscriptionService, which answers the
/// service given to it (null until then, as before InitDriver). Everything else a
/// storage must never call stops the test program.
class FakeDriver : public protocoltest::AbortingDriver {
public:
    void SetSubscriptionService(Tarvinox::ISubscriptionService* service) { _subscriptions = service; }
    /// How often the subscription service was asked for.
    int SubscriptionRequests() const { return _requests; }

    Tarvinox::ISubscriptionService* GetSubscriptionService() override {
        ++_requests;
        return _subscriptions;
    }

private:
    Tarvinox::ISubscriptionService* _subscriptions = nullptr;
    int _requests = 0;
};

}  // namespace pelstromtest
