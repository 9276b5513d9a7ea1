#pragma once

#include <memory>
#include <vector>

#include "DescriptorEntity.h"

namespace Tarvinox {
namespace Descriptor {

class ArrayElement;

/// An array of element objects. It has no common keys or metadata in the document.
/// Include DescriptorArrayElement.h to reach the elements.
class Array : public Entity {
public:
    Array();
    ~Array() override;

    std::unique_ptr<Base> _prototype;                    ///< template element; never filled
    std::vector<std::unique_ptr<ArrayElement>> _elements; ///< in position order
};

}  // namespace Descriptor
}  // namespace Tarvinox
