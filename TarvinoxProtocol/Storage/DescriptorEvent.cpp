#include "DescriptorEvent.h"

namespace Tarvinox {
namespace Descriptor {

Event::Event() : Entity(EVENT) {}

Event::~Event() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
