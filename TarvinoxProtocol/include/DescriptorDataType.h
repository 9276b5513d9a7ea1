#pragma once

namespace Tarvinox {
namespace Descriptor {

/// Data type of a descriptor value or metadata entry; the names are those of the
/// descriptor document's "type" key.
enum DataType : int {
    STRING = 0,      ///< text
    NUMBER = 1,      ///< signed 64-bit integer
    DECIMAL = 2,     ///< double
    BOOLEAN = 3,     ///< "true" or "false"
    DATETIME = 4,    ///< broken-down time
    DATE = 5,        ///< broken-down time
    TIME = 6,        ///< broken-down time
    ENUM = 7,        ///< one of the value's enum texts
    URL = 8,         ///< text
    EMAIL = 9,       ///< text
    BYTE_ARRAY = 10  ///< text, held as STRING
};

}  // namespace Descriptor
}  // namespace Tarvinox
