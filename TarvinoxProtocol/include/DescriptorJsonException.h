#pragma once

#include <exception>
#include <string>

namespace Tarvinox {
namespace Descriptor {

/// A name or number that the descriptor converter's tables do not know, for example
/// "Invalid data type : number" or "Invalid access : 1".
class JsonException : public std::exception {
public:
    explicit JsonException(const std::string& message);
    ~JsonException() override;

    const char* what() const noexcept override;

private:
    std::string _message;
};

}  // namespace Descriptor
}  // namespace Tarvinox
