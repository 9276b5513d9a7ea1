/*
 * Specialises the poll subscription message so that two of them match by name alone, ignoring
 * case.
 */
#include "PollSubscription.h"

#include <strings.h>

#include "LowerCase.h"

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

std::string PollSubscription::StructureKey() const {
    // Must agree with CompareStructure: "Abc" and "ABC" both end in "\n=abc". The "=" keeps an
    // empty name apart from a missing one, which ends in "\n".
    const char* name = GetParameter(kPollSubscriptionName);
    return std::string(CommandName()) + (name != nullptr ? "\n=" + LowerCase(name) : std::string("\n"));
}

}  // namespace Tarvinox

Tarvinox::Message* CreatePollSubscription() {
    return new Tarvinox::PollSubscription();
}
