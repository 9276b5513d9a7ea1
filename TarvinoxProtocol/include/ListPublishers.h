#pragma once

#include <map>
#include <string>
#include <vector>

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// The reply of "list" with command "publishers": the paths a connection subscribed to,
/// each with its formats. Written with the JSON library's styled writer (several lines,
/// ending with a line feed): {"command": "publishers", <path>: <format or [formats]>, ...}.
/// Its parameters "command", "path" and "format" are not written.
class ListPublishers : public FixedOrderMessage {
public:
    /// Path (byte-wise order) to its formats, in the order added.
    typedef std::map<std::string, std::vector<std::string>> PublisherMap;

    ListPublishers();

    const char* CommandName() const override { return "list"; }
    Message* NewInstance() const override { return new ListPublishers(); }
    /// "@" for a reply, "list", a blank and the styled object: a path without formats has
    /// "default", one with one format that format, one with several an array of them.
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Reads a JSON object whose "command" is the string "publishers" exactly, else fails
    /// with "Missing list command name: publishers". Every other member is a path whose
    /// formats become the texts of an array, ["default"] for null, or the one text of
    /// another scalar; a member holding an object, or an array holding arrays or objects,
    /// is skipped.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;

    /// Appends `format` to the formats of `path`; a null or empty format is "default".
    /// REQUIRES: `path` is not null.
    void AddPublisher(const char* path, const char* format);
    const PublisherMap& GetPublishers() const { return _publishers; }

private:
    PublisherMap _publishers;
};

}  // namespace Tarvinox

/// A new ListPublishers, for the command-word map.
Tarvinox::Message* CreateListPublishers();
