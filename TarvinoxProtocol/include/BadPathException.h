#pragma once

#include <string>

#include "ModelException.h"

namespace Tarvinox {

/// A model path that does not name a readable or writable parameter, or whose access
/// refuses the operation.
class BadPathException : public ModelException {
public:
    explicit BadPathException(const std::string& path);
    ~BadPathException() override;

    /// "bad path: " followed by the path.
    const char* what() const noexcept override;
    /// The path as the model was given it.
    const std::string& Path() const { return _path; }

private:
    std::string _path;
    std::string _message;
};

}  // namespace Tarvinox
