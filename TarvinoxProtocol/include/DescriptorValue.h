#pragma once

#include <string>
#include <vector>

#include "DescriptorData.h"
#include "DescriptorDataType.h"
#include "DescriptorEntity.h"

namespace Tarvinox {
namespace Descriptor {

/// A typed value element: its data type, default, units, format, range and enum texts.
class Value : public Entity {
public:
    Value();
    ~Value() override;

    DataType _dataType;              ///< STRING until read
    Data _defaultValue;              ///< default value, of _dataType
    std::string _units;              ///< units of the value
    std::string _format;             ///< format hint of the value
    std::vector<std::string> _enums; ///< allowed texts of an ENUM value, in document order
    double _min;                     ///< lower bound, 0 until read
    double _max;                     ///< upper bound, 0 until read

protected:
    /// For derived classes, which record their own type.
    explicit Value(Type type);
};

}  // namespace Descriptor
}  // namespace Tarvinox
