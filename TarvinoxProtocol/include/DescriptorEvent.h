#pragma once

#include <map>
#include <memory>
#include <string>

#include "DescriptorEntity.h"
#include "DescriptorEventArgument.h"

namespace Tarvinox {
namespace Descriptor {

/// An event with its arguments.
class Event : public Entity {
public:
    Event();
    ~Event() override;

    std::map<std::string, std::unique_ptr<EventArgument>> _arguments;  ///< by name
};

}  // namespace Descriptor
}  // namespace Tarvinox
