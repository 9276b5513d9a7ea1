/*
 * A Base tagged ENTITY, or with the Type a subclass passes in.
 */
#include "DescriptorEntity.h"

namespace Tarvinox {
namespace Descriptor {

Entity::Entity() : Base(ENTITY) {}

Entity::Entity(Type type) : Base(type) {}

Entity::~Entity() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
