#include "DescriptorDriver.h"

namespace Tarvinox {
namespace Descriptor {

Driver::Driver() : Object(DRIVER) {}

Driver::~Driver() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
