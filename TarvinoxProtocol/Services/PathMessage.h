#pragma once

namespace Tarvinox {

/// A message of the kind `Kind` whose one parameter is "path": the form of the file and
/// preset commands a device sends or answers with.
template <class Kind>
class PathMessage : public Kind {
public:
    explicit PathMessage(const char* path) { this->SetParameter("path", path); }
};

}  // namespace Tarvinox
