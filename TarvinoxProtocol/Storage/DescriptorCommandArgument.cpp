/*
 * An Argument tagged COMMAND_ARGUMENT that starts with ordinal 0 and not optional.
 */
#include "DescriptorCommandArgument.h"

namespace Tarvinox {
namespace Descriptor {

CommandArgument::CommandArgument() : Argument(COMMAND_ARGUMENT), _ordinal(0), _optional(false) {}

CommandArgument::~CommandArgument() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
