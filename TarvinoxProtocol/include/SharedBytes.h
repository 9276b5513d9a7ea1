#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "DeviceBudget.h"

namespace Tarvinox {

/// Bytes that go out as they are to every connection that is given them: one copy, however
/// many connections hold it, as the line of a publication that all its readers get. The
/// copy is charged to the device's budget once, as passing through, by the first holder
/// that asks, and released when the last holder lets it go. Used on the transport's thread.
class SharedBytes {
public:
    explicit SharedBytes(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}
    ~SharedBytes();
    SharedBytes(const SharedBytes&) = delete;
    SharedBytes& operator=(const SharedBytes&) = delete;

    const std::vector<uint8_t>& Bytes() const { return _bytes; }
    std::size_t Size() const { return _bytes.size(); }
    /// Makes sure the copy is charged, for a connection with `holder` (may be null) that is
    /// to hold it: true when it was or now is, false when the budget has no room for it.
    bool Charge(const DeviceBudget::Holder* holder);

private:
    const std::vector<uint8_t> _bytes;
    bool _charged = false;
};

typedef std::shared_ptr<SharedBytes> SharedBytesPtr;

/// A new shared copy of `bytes`.
inline SharedBytesPtr MakeSharedBytes(std::vector<uint8_t> bytes) {
    return std::make_shared<SharedBytes>(std::move(bytes));
}

}  // namespace Tarvinox
