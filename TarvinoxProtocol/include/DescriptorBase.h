#pragma once

#include <set>
#include <string>

#include "DescriptorType.h"

namespace Tarvinox {
namespace Descriptor {

/// Root of the descriptor element classes: the names and tags every element has. Elements
/// are plain data filled by JsonConverter; a tree is owned by whoever holds its root and
/// is deleted through any base pointer. Elements are not copied.
class Base {
public:
    Base();
    virtual ~Base();
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    /// The element's class, as recorded by its constructor.
    virtual Type getType() const;

    std::string _key;          ///< key of a child object in its parent; empty otherwise
    std::string _name;         ///< "name"
    std::string _title;        ///< "title"
    std::string _description;  ///< "description"
    std::set<std::string> _tags;  ///< "tags", in ascending byte order, each once
    const Type _type;          ///< set once by the most derived constructor

protected:
    /// For derived classes, which record their own type.
    explicit Base(Type type);
};

}  // namespace Descriptor
}  // namespace Tarvinox
