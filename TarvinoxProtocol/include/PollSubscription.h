#pragma once

#include "SubscribePollWorker.h"

namespace Tarvinox {

/// "poll": fetches the values of a named polled subscription. The command names the poll
/// (`poll {"name":..}`); the reply carries the values of its targets in order, or an
/// "error". Command and reply need a name.
class PollSubscription : public SubscribePollWorker {
public:
    PollSubscription();

    const char* CommandName() const override { return "poll"; }
    Message* NewInstance() const override { return new PollSubscription(); }
    /// The same structure when neither has a name or both names are equal ignoring case,
    /// so a queued poll of a name gives way to a newer one of the same name.
    bool CompareStructure(const Message& other) const override;
    /// The word and the lower-cased name.
    std::string StructureKey() const override;

protected:
    bool NameRequired(bool) const override { return true; }
    /// The members present, as with a name.
    std::string WriteWithoutName(bool isCommand) const override { return WriteMembers(isCommand); }
};

}  // namespace Tarvinox

/// A new PollSubscription, for the command-word map.
Tarvinox::Message* CreatePollSubscription();
