/*
 * A Value tagged ARGUMENT, or with the Type a subclass passes in.
 */
#include "DescriptorArgument.h"

namespace Tarvinox {
namespace Descriptor {

Argument::Argument() : Value(ARGUMENT) {}

Argument::Argument(Type type) : Value(type) {}

Argument::~Argument() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
