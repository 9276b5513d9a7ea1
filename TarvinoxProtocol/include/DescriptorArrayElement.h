#pragma once

#include <cstdint>

#include "DescriptorObject.h"

namespace Tarvinox {
namespace Descriptor {

/// One element of an array: an object with its index.
class ArrayElement : public Object {
public:
    ArrayElement();
    ~ArrayElement() override;

    int32_t _index;  ///< the element's index; may differ from its position
};

}  // namespace Descriptor
}  // namespace Tarvinox
