#pragma once

#include "JsonNameTable.h"

namespace Tarvinox {
namespace Descriptor {

/// Names of the parameter flag bits; a value names exactly one bit.
class JsonFlagsConverter : public JsonNameTable<unsigned> {
public:
    JsonFlagsConverter();
};

}  // namespace Descriptor
}  // namespace Tarvinox
