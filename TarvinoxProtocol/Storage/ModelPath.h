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
    /// Each character through the global locale's lower-case mapping.
    static std::string LowerCase(std::string text);
};

}  // namespace Tarvinox
