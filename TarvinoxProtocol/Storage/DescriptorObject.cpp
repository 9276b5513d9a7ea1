/*
 * Tags the Entity base as OBJECT unless a caller supplies another type.
 */
#include "DescriptorObject.h"

namespace Tarvinox {
namespace Descriptor {

Object::Object() : Entity(OBJECT) {}

Object::Object(Type type) : Entity(type) {}

Object::~Object() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
