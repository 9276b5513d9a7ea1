/*
 * Both constructors start a value as STRING with _min and _max at 0.0.
 */
#include "DescriptorValue.h"

namespace Tarvinox {
namespace Descriptor {

Value::Value() : Entity(VALUE), _dataType(STRING), _min(0.0), _max(0.0) {}

// Parameter passes PARAMETER here.
Value::Value(Type type) : Entity(type), _dataType(STRING), _min(0.0), _max(0.0) {}

Value::~Value() = default;

}  // namespace Descriptor
}  // namespace Tarvinox
