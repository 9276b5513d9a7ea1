#pragma once

#include <map>
#include <memory>
#include <string>

#include "DescriptorCommandArgument.h"
#include "DescriptorEntity.h"

namespace Tarvinox {
namespace Descriptor {

/// A command with its arguments.
class Command : public Entity {
public:
    Command();
    ~Command() override;

    std::map<std::string, std::unique_ptr<CommandArgument>> _arguments;  ///< by name
};

}  // namespace Descriptor
}  // namespace Tarvinox
