#include "DescriptorCommand.h"

namespace Tarvinox {
namespace Descriptor {

Command::Command() : Entity(COMMAND) {}

Command::~Command() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
