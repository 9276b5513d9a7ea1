/*
 * Supplies the element kind names for the two-way lookups inherited from JsonNameTable.
 */
#include "JsonTypeConverter.h"

namespace Tarvinox {
namespace Descriptor {

// Each number should appear once: the table is filled with emplace, which keeps the first entry,
// so a second name for the same number would still be read by fromString but never returned by
// toString.
JsonTypeConverter::JsonTypeConverter()
    : JsonNameTable<Type>("Invalid type : ", {
                                                 {"METADATA", METADATA},
                                                 {"PARAMETER", PARAMETER},
                                                 {"COMMAND", COMMAND},
                                                 {"COMMAND_ARGUMENT", COMMAND_ARGUMENT},
                                                 {"EVENT", EVENT},
                                                 {"EVENT_ARGUMENT", EVENT_ARGUMENT},
                                                 {"ARRAY", ARRAY},
                                                 {"ARRAY_ELEMENT", ARRAY_ELEMENT},
                                                 {"CONFIGURATION", CONFIGURATION},
                                                 {"OBJECT", OBJECT},
                                             }) {}

}  // namespace Descriptor
}  // namespace Tarvinox
