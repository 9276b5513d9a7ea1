#pragma once

#include "DescriptorType.h"
#include "JsonNameTable.h"

namespace Tarvinox {
namespace Descriptor {

/// Names of the element kinds; BASE, ARGUMENT, ENTITY, VALUE and DRIVER have none.
class JsonTypeConverter : public JsonNameTable<Type> {
public:
    JsonTypeConverter();
};

}  // namespace Descriptor
}  // namespace Tarvinox
