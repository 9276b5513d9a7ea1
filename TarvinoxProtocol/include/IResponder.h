#pragma once

#include "ResponseSignalData.h"

namespace Tarvinox {

/// Sends an answer to the connection of the message it answers.
class IResponder {
public:
    /// Writes the response in the reply form, with one line feed, to the connection of
    /// response.Source().
    virtual void Respond(ResponseSignalData& response) = 0;

protected:
    ~IResponder() = default;
};

}  // namespace Tarvinox
