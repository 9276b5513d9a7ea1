#pragma once

#include <string>

namespace Tarvinox {

/// Takes a completed text block of a connection.
class IRawTextSink {
public:
    virtual void RawTextReceived(void* connection, const std::string& text) = 0;

protected:
    ~IRawTextSink() = default;
};

}  // namespace Tarvinox
