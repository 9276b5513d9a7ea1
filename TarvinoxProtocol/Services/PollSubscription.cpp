#include "PollSubscription.h"

#include <strings.h>

#include "LowerCase.h"

namespace Tarvinox {

namespace {

const char* const kName = "name";

}  // namespace

PollSubscription::PollSubscription() : SubscribePollWorker(NameFormatError()) {}

bool PollSubscription::CompareStructure(const Message& other) const {
    const char* mine = GetParameter(kName);
    const char* theirs = other.GetParameter(kName);
    if (mine == nullptr || theirs == nullptr) return mine == theirs;
    return strcasecmp(mine, theirs) == 0;
}

std::string PollSubscription::StructureKey() const {
    const char* name = GetParameter(kName);
    return std::string(CommandName()) + (name != nullptr ? "\n=" + LowerCase(name) : std::string("\n"));
}

}  // namespace Tarvinox

Tarvinox::Message* CreatePollSubscription() {
    return new Tarvinox::PollSubscription();
}
