/*
 * Carries an error text from the throw to whoever catches it.
 */
#include "DescriptorJsonException.h"

namespace Tarvinox {
namespace Descriptor {

JsonException::JsonException(const std::string& message) : _message(message) {}

JsonException::~JsonException() = default;

const char* JsonException::what() const noexcept {
    // Points into _message, so it must not outlive this exception.
    return _message.c_str();
}

}  // namespace Descriptor
}  // namespace Tarvinox
