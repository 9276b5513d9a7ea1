#pragma once

#include <memory>

namespace Tarvinox {

/// One descriptor held in reserve (on /dev/null), so that a process whose descriptor
/// table is full can still free one for a moment: enough to accept a waiting connection
/// and close it again.
class SpareDescriptor {
public:
    /// A held descriptor, or null when none could be opened.
    static std::unique_ptr<SpareDescriptor> Open();
    ~SpareDescriptor();
    SpareDescriptor(const SpareDescriptor&) = delete;
    SpareDescriptor& operator=(const SpareDescriptor&) = delete;

private:
    explicit SpareDescriptor(int descriptor) : _descriptor(descriptor) {}

    int _descriptor;  ///< open on /dev/null, closed by the destructor
};

}  // namespace Tarvinox
