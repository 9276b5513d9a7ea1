#pragma once

#include <map>
#include <memory>
#include <string>

#include "DescriptorBase.h"
#include "DescriptorMetadata.h"

namespace Tarvinox {
namespace Descriptor {

/// An element that can carry metadata entries.
class Entity : public Base {
public:
    Entity();
    ~Entity() override;

    std::map<std::string, std::unique_ptr<Metadata>> _metadata;  ///< entries by key

protected:
    /// For derived classes, which record their own type.
    explicit Entity(Type type);
};

}  // namespace Descriptor
}  // namespace Tarvinox
