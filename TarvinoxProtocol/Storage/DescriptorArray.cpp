#include "DescriptorArray.h"

#include "DescriptorArrayElement.h"

namespace Tarvinox {
namespace Descriptor {

Array::Array() : Entity(ARRAY) {}

Array::~Array() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
