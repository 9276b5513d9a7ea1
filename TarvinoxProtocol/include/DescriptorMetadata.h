#pragma once

#include <string>

#include "DescriptorBase.h"
#include "DescriptorData.h"
#include "DescriptorDataType.h"

namespace Tarvinox {
namespace Descriptor {

/// One metadata entry of an entity: a typed value with its units and format.
class Metadata : public Base {
public:
    Metadata();
    ~Metadata() override;

    DataType _dataType;     ///< type of _value
    Data _value;            ///< the entry's value
    std::string _units;     ///< units of the value
    std::string _format;    ///< format hint of the value
};

}  // namespace Descriptor
}  // namespace Tarvinox
