/*
 * Keeps a route as two lists of paths, split from text at &, and moves hops from the front of the
 * targets to the front of the sources.
 */
#include "MessageForwardInfo.h"

namespace Tarvinox {

MessageForwardInfo::MessageForwardInfo(const std::string& targetPaths, const std::string& sourcePaths) {
    SplitPaths(targetPaths, _targetPaths);
    SplitPaths(sourcePaths, _sourcePaths);
}

void MessageForwardInfo::SplitPaths(const std::string& text, std::list<std::string>& paths) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t amp = text.find('&', start);
        if (amp == std::string::npos) {
            paths.push_back(text.substr(start));
            return;
        }
        paths.push_back(text.substr(start, amp - start));
        // A trailing & adds no empty path: a&b& gives a and b, while a&&b gives an empty one
        // between them.
        start = amp + 1;
    }
}

std::string MessageForwardInfo::GetPaths(const std::list<std::string>& paths) {
    std::string joined;
    for (const std::string& path : paths) {
        // Compared by address, so a later path with the same text as the first still gets its
        // separator.
        if (&path != &paths.front()) joined += '&';
        joined += path;
    }
    return joined;
}

bool MessageForwardInfo::TransitionTargetToSource(std::string& hop) {
    // The last target stays in place; RaiseSignal then handles the message here instead of
    // forwarding it.
    if (_targetPaths.size() < 2) return false;
    hop = _targetPaths.front();
    _targetPaths.pop_front();
    _sourcePaths.push_front(hop);
    return true;
}

}  // namespace Tarvinox
