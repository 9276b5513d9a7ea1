#pragma once

#include "DescriptorValue.h"

namespace Tarvinox {
namespace Descriptor {

/// An argument of a command or event.
class Argument : public Value {
public:
    Argument();
    ~Argument() override;

protected:
    /// For derived classes, which record their own type.
    explicit Argument(Type type);
};

}  // namespace Descriptor
}  // namespace Tarvinox
