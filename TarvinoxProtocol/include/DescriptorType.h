#pragma once

namespace Tarvinox {
namespace Descriptor {

/// The class of a descriptor element, as its constructor records it in Base::_type.
enum Type : int {
    BASE = 0,
    ARGUMENT = 1,
    ENTITY = 2,
    VALUE = 3,
    METADATA = 4,
    PARAMETER = 5,
    COMMAND = 6,
    COMMAND_ARGUMENT = 7,
    EVENT = 8,
    EVENT_ARGUMENT = 9,
    ARRAY = 10,
    ARRAY_ELEMENT = 11,
    CONFIGURATION = 12,
    OBJECT = 13,
    DRIVER = 14
};

}  // namespace Descriptor
}  // namespace Tarvinox
