#pragma once

#include "Message.h"
#include "MessageSignalData.h"

namespace Tarvinox {

/// An answer on its way to the dispatcher: the payload being answered and the answer.
/// Owns neither.
class ResponseSignalData {
public:
    ResponseSignalData(MessageSignalData& request, Message& response) : _request(request), _response(response) {}

    /// The payload being answered; its Source() is the connection to answer on.
    MessageSignalData& Source() const { return _request; }
    Message& Response() const { return _response; }

private:
    MessageSignalData& _request;
    Message& _response;
};

}  // namespace Tarvinox
