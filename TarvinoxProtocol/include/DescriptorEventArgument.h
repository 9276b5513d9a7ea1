#pragma once

#include "DescriptorArgument.h"

namespace Tarvinox {
namespace Descriptor {

/// An argument of an event.
class EventArgument : public Argument {
public:
    EventArgument();
    ~EventArgument() override;
};

}  // namespace Descriptor
}  // namespace Tarvinox
