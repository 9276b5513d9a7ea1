/*
 * An Argument tagged EVENT_ARGUMENT, with nothing further set here.
 */
#include "DescriptorEventArgument.h"

namespace Tarvinox {
namespace Descriptor {

EventArgument::EventArgument() : Argument(EVENT_ARGUMENT) {}

EventArgument::~EventArgument() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
