#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tarvinox {

/// The line of a multi-value message ("get", "set", the subscription words): the word and
/// its path objects, written member by member as the JSON library writes their tree (names
/// in byte order, compact): one path object bare, several as an array, none as {}. The
/// entries of each object path are added as one group, the groups in the byte order of
/// their paths; they are written straight into the line, from wherever they are kept.
class MultiValueLine {
public:
    /// One value as it travels.
    struct Entry {
        const std::string* name;  ///< the parameter name; empty when the path names a whole object
        const char* value;        ///< null when no value travels
        const char* format;       ///< null when none was given
        const char* error;        ///< null when none was given
        bool isFlags;             ///< the value is a comma-separated list that travels as a JSON array
    };

    /// Begins the line: "@" for a reply, the word and a blank. `omitting`: the values stay
    /// out, and every entry without an error travels as a path object of its own. `limit`:
    /// the most characters the line may hold; a value that would take it past the limit is
    /// not written, and the line is Over.
    MultiValueLine(const char* word, bool isReply, bool omitting, std::size_t limit = std::string::npos);

    /// Adds the entries of the object path `parent` (`entries` is left changed). An entry with
    /// an error or the default format is a member of the path's value object; any other
    /// travels as a path object of its own, before that object. Adds nothing once Over.
    void AddGroup(const std::string& parent, std::vector<Entry>& entries);

    /// Whether the line would have passed its limit: what was written stops there (at most
    /// one entry's names past it) and is no line to send.
    bool Over() const { return _over; }

    /// The finished line; the object is spent, but tells still whether the line is Over.
    std::string Finish();

private:
    /// Separates a path object from the one before it.
    void BeginItem();
    /// Appends the entry's value when it fits the limit; false, and Over, when it does not.
    bool AppendValue(const Entry& entry);
    /// False, and Over, when the line has passed its limit.
    bool WithinLimit();

    std::string _line;
    std::size_t _rootStart;  ///< where the path objects begin
    std::size_t _items = 0;  ///< path objects written
    bool _omitting;
    std::size_t _limit;
    bool _over = false;
};

}  // namespace Tarvinox
