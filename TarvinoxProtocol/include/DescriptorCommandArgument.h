#pragma once

#include <cstdint>

#include "DescriptorArgument.h"

namespace Tarvinox {
namespace Descriptor {

/// An argument of a command, with its position and whether it may be left out.
class CommandArgument : public Argument {
public:
    CommandArgument();
    ~CommandArgument() override;

    int32_t _ordinal;  ///< position among the command's arguments
    bool _optional;    ///< the argument may be left out
};

}  // namespace Descriptor
}  // namespace Tarvinox
