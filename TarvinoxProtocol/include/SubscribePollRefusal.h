#pragma once

#include <string>

#include "SubscribePoll.h"

namespace Tarvinox {

/// The reply to a refused "subscribepoll": unlike the plain reply, which is the prefix
/// alone, it tells the peer why: `@subscribepoll {"error":..}`.
class SubscribePollRefusal : public SubscribePoll {
public:
    /// `error` must not be null.
    explicit SubscribePollRefusal(const std::string& error);
    Message* NewInstance() const override;

protected:
    std::string WriteWithoutName(bool isCommand) const override { return WriteMembers(isCommand); }
};

}  // namespace Tarvinox
