#pragma once

#include <string>

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "ls": asks for the descriptor of the model node at "path". The answer is the
/// descriptor's JSON text after the word, over several lines, or, for a path the model
/// does not hold, "path" and "error" as a JSON object.
class ListFolder : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    ListFolder();

    const char* CommandName() const override { return "ls"; }
    /// A new, empty "ls": the listing is not copied.
    Message* NewInstance() const override { return new ListFolder(); }

    /// A command, and a reply that carries "error", in the JSON object form; any other
    /// reply is "@ls ", then the listing as it stands.
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Reads a JSON object: "path" when it is a string, else "/"; an empty path is left
    /// unset and every other member is ignored. False, with the parser's error text, for
    /// text that is not a JSON object.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;

    const std::string& GetListing() const { return _listing; }
    void SetListing(const std::string& listing) { _listing = listing; }

    /// A copy of `text` in which the content of every brace group nested deeper than
    /// `depth` is replaced by " ... ": with depth 0 "{...}" becomes "{ ... }".
    static std::string RemoveStringBracketContentGreaterThanDepth(const std::string& text, unsigned depth);

private:
    std::string _listing;  ///< the reply's descriptor text; empty when made
};

}  // namespace Tarvinox

/// A new ListFolder, for the command-word map.
Tarvinox::Message* CreateListFolder();
