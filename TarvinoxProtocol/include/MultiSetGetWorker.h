#pragma once

#include <json/value.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "FixedOrderMessage.h"
#include "MultiValueEntry.h"

namespace Tarvinox {

/// Base of the multi-value parameter messages ("get", "set", and the subscription words):
/// any number of parameter values in one line, grouped by the object path of each
/// parameter. Each value is an entry (MultiValueEntry). The wire form is the word, a blank
/// and a JSON object, or an array of them, of path objects.
class MultiSetGetWorker : public FixedOrderMessage {
public:
    /// The entries of one object path, in the order added.
    typedef std::vector<MultiValueEntry> EntryList;
    /// Object path (byte-wise order) to its entries.
    typedef std::map<std::string, EntryList> ValueMap;

    /// The most values one received line may name.
    static constexpr std::size_t kMaxValues = 1024;
    /// The error answer to a line naming more: "Too many values."
    static const char* const kTooManyValues;

    /// "@" for a reply, the word, a blank and the path objects: one bare, several as an
    /// array, none as {}. A "get" or "subscribe" command and every "unsubscribe" carry
    /// names only; everything else carries values.
    std::string ToNetworkFormat(bool isCommand) const override;
    /// ToNetworkFormat's line into `line` when it holds at most `limit` characters; false,
    /// `line` unchanged, when it would hold more: the writing stops at the entry that
    /// would take it past, before that entry's value.
    bool WriteLine(bool isCommand, std::size_t limit, std::string& line) const;
    /// Reads a path object or an array of path objects (a whole line is accepted too) and
    /// adds an entry per value (a "subscribe" or "unsubscribe" command: per name, without
    /// its value). False with `error` set when the text cannot be read; the entries read
    /// before the fault stay. An empty object gives no entries. A line of more than
    /// kMaxValues values, or of an array of more path objects, throws
    /// LineRefused(kTooManyValues) and adds none.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;
    /// Factory().
    Message* NewInstance() const override;
    /// Whether `other` may replace this message in a command queue: false unless this
    /// message was made replaceable; then true when both hold the same object paths with
    /// entries of the same names and formats (ignoring case) in the same order. Values and
    /// errors are not compared.
    bool CompareStructure(const Message& other) const override;
    /// The word, the object paths and their entries' names and formats, lower-cased but
    /// for the paths, made or not replaceable.
    std::string StructureKey() const override;

    /// Adds an entry under `parent`. `parent` and `name` must not be null; a null `value`
    /// is absent, a null or empty `format` or `error` too. `isFlags`: the value is a
    /// comma-separated list that travels as a JSON array.
    virtual void AddValue(const char* path, const char* parent, const char* name, const char* value,
                          const char* format, const char* error, bool isFlags);
    /// Adds an entry for a full path, split into object path and name ("/a/b" gives "/a"
    /// and "b"; "/" gives "/" and an empty name; "b" gives an empty object path).
    virtual void AddValue(const char* path, const char* value, const char* format, const char* error,
                          bool isFlags);
    /// A new, empty message of the concrete class, replaceable.
    virtual MultiSetGetWorker* Factory() const = 0;

    /// The entries by object path.
    const ValueMap& GetValues() const { return _values; }

    /// The pieces of `csv` between commas as JSON strings (no trimming); JSON null for a
    /// null or empty text.
    Json::Value ConvertCSVToArray(const char* csv) const;
    /// The text forms of the array's elements joined with ","; false (with `csv` left
    /// alone) when `array` is not an array or an element is itself an array or object.
    bool ConvertArrayToCSV(const Json::Value& array, std::string& csv) const;
    /// Both null, or both texts equal ignoring case.
    bool CompareStrings(const char* first, const char* second) const;
    /// The two entries have the same "name" and "format" (CompareStrings).
    bool CompareParams(const MultiValueEntry& first, const MultiValueEntry& second) const;
    /// Adds the entries of one path object. `namesOnly` (a "subscribe" or "unsubscribe"
    /// command): a path may name a whole object, and values are not read; otherwise a path
    /// without a parameter name is refused. False with `error` set when the object cannot
    /// be read.
    bool ReadObjectParameters(const Json::Value& object, bool namesOnly, std::string& error);

protected:
    /// `decimate`: the message may take the place of a queued one of the same structure.
    explicit MultiSetGetWorker(bool decimate);

private:
    /// Reads the root of a parameter text: one path object or an array of them. `Node` is
    /// the JSON library's tree or the plain reader's.
    template <class Node>
    bool ReadRoot(const Node& root, bool namesOnly, std::string& error);
    /// ReadObjectParameters on either tree.
    template <class Node>
    bool ReadPathObject(const Node& object, bool namesOnly, std::string& error);
    /// Whether the line written for `isCommand` leaves the values out.
    bool OmitsValues(bool isCommand) const;

    ValueMap _values;  ///< entries by object path
    bool _decimate;    ///< may replace a queued message of the same structure
};

}  // namespace Tarvinox
