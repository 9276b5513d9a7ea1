/*
 * An Object tagged ARRAY_ELEMENT that starts at index 0.
 */
#include "DescriptorArrayElement.h"

namespace Tarvinox {
namespace Descriptor {

ArrayElement::ArrayElement() : Object(ARRAY_ELEMENT), _index(0) {}

ArrayElement::~ArrayElement() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
