#pragma once

#include <stdexcept>
#include <string>

namespace Tarvinox {

/// Thrown while a received line is read into its message when the line must not be
/// handled at all (it asks for more work than one line may cost). The dispatcher answers
/// the peer with what() as the error and drops the line.
class LineRefused : public std::runtime_error {
public:
    explicit LineRefused(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace Tarvinox
