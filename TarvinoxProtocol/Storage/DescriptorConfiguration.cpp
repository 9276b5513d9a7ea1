/*
 * A Value tagged CONFIGURATION, with nothing further set here.
 */
#include "DescriptorConfiguration.h"

namespace Tarvinox {
namespace Descriptor {

Configuration::Configuration() : Value(CONFIGURATION) {}

Configuration::~Configuration() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
