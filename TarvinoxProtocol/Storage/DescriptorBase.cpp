/*
 * Stores the Type that a subclass passes up, for getType to return.
 */
#include "DescriptorBase.h"

namespace Tarvinox {
namespace Descriptor {

Base::Base() : _type(BASE) {}

Base::Base(Type type) : _type(type) {}

Base::~Base() = default;

Type Base::getType() const {
    return _type;
}

}  // namespace Descriptor
}  // namespace Tarvinox
