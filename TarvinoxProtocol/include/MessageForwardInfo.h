#pragma once

#include <list>
#include <string>

namespace Tarvinox {

/// The route of a message relayed through this node: the paths it still has to reach
/// (targets) and the paths it came through (sources), each list written joined by "&".
class MessageForwardInfo {
public:
    /// Splits both texts with SplitPaths; the target text comes first.
    MessageForwardInfo(const std::string& targetPaths, const std::string& sourcePaths);

    /// Appends the pieces of `text` cut at every "&"; empty pieces between two "&" count,
    /// a trailing "&" adds none, and an empty text adds nothing.
    static void SplitPaths(const std::string& text, std::list<std::string>& paths);
    /// The paths joined by "&"; empty for no paths.
    static std::string GetPaths(const std::list<std::string>& paths);

    std::string GetSourcePaths() const { return GetPaths(_sourcePaths); }
    std::string GetTargetPaths() const { return GetPaths(_targetPaths); }

    /// With two or more target paths: moves the first target to the front of the sources,
    /// stores it in `hop` and returns true. Otherwise returns false and changes nothing.
    bool TransitionTargetToSource(std::string& hop);

private:
    std::list<std::string> _sourcePaths;
    std::list<std::string> _targetPaths;
};

}  // namespace Tarvinox
