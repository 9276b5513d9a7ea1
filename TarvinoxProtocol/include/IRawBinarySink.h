#pragma once

#include <cstdint>
#include <vector>

namespace Tarvinox {

/// Takes a completed binary block of a connection.
class IRawBinarySink {
public:
    virtual void RawBinaryReceived(void* connection, const std::vector<uint8_t>& bytes) = 0;

protected:
    ~IRawBinarySink() = default;
};

}  // namespace Tarvinox
