#pragma once

#include <string>
#include <vector>

#include "DescriptorObject.h"

namespace Tarvinox {
namespace Descriptor {

/// A whole device description: the root object with maker, models and version.
class Driver : public Object {
public:
    Driver();
    ~Driver() override;

    std::string _manufacturer;       ///< maker of the device
    std::vector<std::string> _models; ///< model names, in document order
    std::string _version;            ///< version of the description
};

}  // namespace Descriptor
}  // namespace Tarvinox
