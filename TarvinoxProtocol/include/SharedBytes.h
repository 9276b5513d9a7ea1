#pragma once

#include <atomic>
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
/// The connections holding it are counted (DeviceBudget::Holder::HoldShared), so that the
/// budget knows which of them closing would free it.
class SharedBytes {
public:
    explicit SharedBytes(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}
    ~SharedBytes();
    SharedBytes(const SharedBytes&) = delete;
    SharedBytes& operator=(const SharedBytes&) = delete;

    const std::vector<uint8_t>& Bytes() const { return _bytes; }
    std::size_t Size() const { return _bytes.size(); }
    /// Makes sure the copy is charged, for a connection with `holder` (may be null) that is
    /// to hold it, as sent unasked: true when it was or now is, false when the budget has
    /// no room for it (DeviceBudget::TryCharge).
    bool Charge(const DeviceBudget::Holder* holder);
    bool Charged() const { return _charged.load(); }
    /// How many holds of connections there are on it.
    std::size_t Holds() const { return _holds.load(); }

private:
    friend class DeviceBudget::Holder;

    const std::vector<uint8_t> _bytes;
    std::atomic<bool> _charged{false};
    mutable std::atomic<std::size_t> _holds{0};
};

typedef std::shared_ptr<SharedBytes> SharedBytesPtr;

/// A new shared copy of `bytes`.
inline SharedBytesPtr MakeSharedBytes(std::vector<uint8_t> bytes) {
    return std::make_shared<SharedBytes>(std::move(bytes));
}

}  // namespace Tarvinox
