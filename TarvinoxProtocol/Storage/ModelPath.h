#pragma once

#include <string>
#include <vector>

namespace Tarvinox {

/// The path rules of the parameter model: '/'-separated paths joined the way
/// Boost.Filesystem (version 3) appends paths, split into their non-empty pieces, and
/// lower-cased for case-insensitive matching.
class ModelPath {
public:
    /// Appends `name` to `base`: an empty name leaves the base, an empty base gives the
    /// name, otherwise one '/' goes between them unless one is already there.
    static std::string Join(const std::string& base, const std::string& name);
    /// The pieces between the '/'s; empty pieces (leading, trailing, doubled '/') dropped.
    static std::vector<std::string> Split(const std::string& path);
    /// Calls `visit(first, last)` with the characters of each piece Split would give, in
    /// order, without copying them; stops and gives false as soon as `visit` does.
    template <class Visit>
    static bool ForEachPiece(const std::string& path, Visit visit) {
        for (std::string::size_type start = 0; start <= path.size();) {
            std::string::size_type end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            if (end > start && !visit(path.data() + start, path.data() + end)) return false;
            start = end + 1;
        }
        return true;
    }
    /// Each character through the global locale's lower-case mapping.
    static std::string LowerCase(std::string text);
    /// The same, in place, for the characters of [first, last).
    static void LowerCase(char* first, char* last);
};

}  // namespace Tarvinox
