#pragma once

#include <string>

#include "IDiscoveryService.h"
#include "InOrderMessage.h"

namespace Tarvinox {

/// "disco": a request names the facts a sender wants to know about a device, a reply
/// carries their values. Parameters keep the order in which they were set, duplicates
/// included.
///
/// Request form: disco {"params":["classname","ip"],"replyport":"4197"}: every parameter
/// but "ostrelversion" is listed by name, and "replyport" (the UDP port the answer should
/// go to; the last one set counts) becomes a member of its own.
/// Reply form: @disco {"classname":"x","ip":"10.0.0.2"}: one string member per parameter,
/// the last value of a name counting.
class Disco : public InOrderMessage {
public:
    static const char* const parameterNames[];

    Disco();

    /// The parameter name `param` asks for; null for the values that ask for nothing.
    static const char* ParameterFor(IDiscoveryService::DISCO_PARAM param);

    const char* CommandName() const override { return "disco"; }
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Request: "params" must be an array; each string, number or boolean element names
    /// a parameter (with an empty value), then the member "replyport" (exactly so
    /// spelled) adds the parameter "replyport". Reply: every scalar member becomes a
    /// parameter (null as the empty text). Names outside the table, and array or object
    /// values, are skipped. False, with nothing set, for text that is not JSON, a root
    /// that is not an object, or a request without a "params" array.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;
    Message* NewInstance() const override { return new Disco(); }
    /// Always false: two discos never stand for one another in a command queue.
    bool CompareStructure(const Message& other) const override;
};

}  // namespace Tarvinox

/// A new, empty Disco, for the command-word map.
Tarvinox::Message* CreateDisco();
