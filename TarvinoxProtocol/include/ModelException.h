#pragma once

#include <exception>

namespace Tarvinox {

/// Base of the parameter model's exceptions.
class ModelException : public std::exception {
public:
    ~ModelException() override;
};

}  // namespace Tarvinox
