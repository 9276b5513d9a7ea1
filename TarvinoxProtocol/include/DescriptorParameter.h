#pragma once

#include <cstdint>

#include "DescriptorValue.h"

namespace Tarvinox {
namespace Descriptor {

/// A parameter: a value with its flag bits (RO, NSUB, ...; see JsonConverter).
class Parameter : public Value {
public:
    Parameter();
    ~Parameter() override;

    uint32_t _flags;  ///< flag bits, RO (32) until read
};

}  // namespace Descriptor
}  // namespace Tarvinox
