#pragma once

#include <map>
#include <memory>
#include <string>

#include "DescriptorArray.h"
#include "DescriptorCommand.h"
#include "DescriptorConfiguration.h"
#include "DescriptorEntity.h"
#include "DescriptorEvent.h"
#include "DescriptorParameter.h"

namespace Tarvinox {
namespace Descriptor {

/// An object: its commands, parameters, arrays, events, configuration values and child objects.
class Object : public Entity {
public:
    Object();
    ~Object() override;

    std::map<std::string, std::unique_ptr<Command>> _commands;             ///< by key
    std::map<std::string, std::unique_ptr<Parameter>> _parameters;         ///< by key
    std::map<std::string, std::unique_ptr<Array>> _arrays;                 ///< by key
    std::map<std::string, std::unique_ptr<Event>> _events;                 ///< by key
    std::map<std::string, std::unique_ptr<Configuration>> _configuration;  ///< by key
    std::map<std::string, std::unique_ptr<Object>> _objects;               ///< child objects by key

protected:
    /// For derived classes, which record their own type.
    explicit Object(Type type);
};

}  // namespace Descriptor
}  // namespace Tarvinox
