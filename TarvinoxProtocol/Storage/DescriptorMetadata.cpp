#include "DescriptorMetadata.h"

namespace Tarvinox {
namespace Descriptor {

Metadata::Metadata() : Base(METADATA), _dataType(STRING) {}

Metadata::~Metadata() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
