/*
 * Builds its message in the constructor, so what() only returns a pointer into the exception.
 */
#include "BadPathException.h"

namespace Tarvinox {

BadPathException::BadPathException(const std::string& path)
    : _path(path), _message("bad path: " + path) {}

BadPathException::~BadPathException() = default;

const char* BadPathException::what() const noexcept {
    return _message.c_str();
}

}  // namespace Tarvinox
