#include "PollSubscription.h"

#include <strings.h>

namespace Tarvinox {

namespace {

const char* const kPollSubscriptionName = "name";

}  // namespace

PollSubscription::PollSubscription() : SubscribePollWorker(NameFormatError()) {}

bool PollSubscription::CompareStructure(const Message& other) const {
    const char* mine = GetParameter(kPollSubscriptionName);
    const char* theirs = other.GetParameter(kPollSubscriptionName);
    if (mine == nullptr || theirs == nullptr) return mine == theirs;
    return strcasecmp(mine, theirs) == 0;
}

}  // namespace Tarvinox

Tarvinox::Message* CreatePollSubscription() {
    return new Tarvinox::PollSubscription();
}
