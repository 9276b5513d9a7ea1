#pragma once

#include "DescriptorDataType.h"
#include "JsonNameTable.h"

namespace Tarvinox {
namespace Descriptor {

/// Names of the data types.
class JsonDataTypeConverter : public JsonNameTable<DataType> {
public:
    JsonDataTypeConverter();
};

}  // namespace Descriptor
}  // namespace Tarvinox
