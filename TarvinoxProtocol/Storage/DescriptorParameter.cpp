#include "DescriptorParameter.h"

namespace Tarvinox {
namespace Descriptor {

Parameter::Parameter() : Value(PARAMETER), _flags(32) {}

Parameter::~Parameter() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
