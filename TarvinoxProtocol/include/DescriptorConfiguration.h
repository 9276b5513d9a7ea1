#pragma once

#include "DescriptorValue.h"

namespace Tarvinox {
namespace Descriptor {

/// A configuration value of an object.
class Configuration : public Value {
public:
    Configuration();
    ~Configuration() override;
};

}  // namespace Descriptor
}  // namespace Tarvinox
