#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// The wire form of "subscribeevent" and "unsubscribeevent": the word and a compact JSON
/// object of the string members "path", "value" and "error" the message holds. A read
/// takes "path" and "value" when they are non-empty strings and "error" when it is a
/// string; other members are ignored. Parameters start absent.
class EventWorker : public FixedOrderMessage {
public:
    std::string ToNetworkFormat(bool isCommand) const override;
    /// False, with the reason, only for text that is not a JSON object.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;

protected:
    explicit EventWorker(const char* const* parameterNames);
};

}  // namespace Tarvinox
